// Texts bound to an ODBC statement at their own length.
//
// POCO 1.11's ODBC binder sizes a text parameter by what the driver
// reports, not by the text:
//   - a single text, and each row of a list run row by row, is refused
//     ("Error binding column 1 size=256, max size=255)") when it is longer
//     than the COLUMN_SIZE that SQLGetTypeInfo gives the driver's SQL_CHAR
//     type, 255 on psqlODBC, MariaDB Connector/ODBC and the SQLite driver
//     (Binder::bind(std::string) passes the text's length to
//     getColSizeAndPrecision, Binder.cpp:111 and :476-481);
//   - a list bound as one array gives each element the room of the
//     parameter's described size (bindImplContainerString and
//     bindImplContainerUTF16String in Binder.h, sized by
//     getColumnOrParameterSize, Binder.cpp:527-570: SQLDescribeCol, else
//     SQLDescribeParam) and refuses a longer element
//     ("SQLBindParameter(std::vector<std::string>)"): psqlODBC describes a
//     VARCHAR(400) parameter with 255, the SQLite driver any with 65535.
// These bindings hand the driver each text with SQLBindParameter at its own
// length in bytes (so NUL bytes travel too), as SQL_LONGVARCHAR or
// SQL_WLONGVARCHAR like the binder, an array with room for its longest
// element.  A NULL element (a Nullable list, always row by row) goes with
// SQL_NULL_DATA.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Poco/Data/Statement.h>
#include <Poco/Nullable.h>
#include <Poco/UTFString.h>

namespace dbi {

// One text, owned by the binding.
void AddOdbcText(Poco::Data::Statement& stmt, std::string value);
void AddOdbcText(Poco::Data::Statement& stmt, Poco::UTF16String value);

// One text per row from `values`, which `owner` keeps alive: one array
// (`bulk`, for sessions with the bulk capability) or row by row.
void AddOdbcTexts(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner,
                  const std::vector<std::string>& values, bool bulk);
void AddOdbcTexts(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner,
                  const std::vector<Poco::UTF16String>& values, bool bulk);

// Lists holding NULLs, row by row.
void AddOdbcTexts(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner,
                  const std::vector<Poco::Nullable<std::string>>& values);
void AddOdbcTexts(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner,
                  const std::vector<Poco::Nullable<Poco::UTF16String>>& values);

}  // namespace dbi
