// The result columns of a MySQL statement text, described by the server
// without executing it, and the refusal of the columns that POCO 1.11's
// MySQL connector cannot read.
//
// The connector knows no TIMESTAMP, YEAR, BIT, GEOMETRY or NULL-typed
// column and fails with a bare "unknown field type" that names none.
//
// The connector sizes each column's fetch buffer from the column's maximum
// length.  A column whose maximum length is 4294967295 (LONGTEXT, LONGBLOB,
// JSON, and expressions of that size such as CAST(x AS CHAR)) gets no
// buffer at all, and the first non-empty value it fetches is copied from a
// null pointer: the process crashes inside Statement::execute.  Nothing in
// the connector or the client library changes that size, so such a
// statement must be refused before it executes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "connector/connector.h"

namespace dbi {

struct MySqlColumn {
    std::string name;
    int type = 0;                 // enum_field_types
    unsigned long length = 0;     // maximum display length
    unsigned charset = 0;         // 63: binary
    unsigned decimals = 0;
    unsigned flags = 0;
};

// The columns of the text's result (empty for a statement without one);
// none when the session is not a MySQL session or the server cannot
// prepare the text on its own.  The text is prepared, never executed.
std::optional<std::vector<MySqlColumn>> DescribeMySqlColumns(const Connector& connector, const std::string& sql);

// The declared precision of a DECIMAL column (its digits), from its
// display length; -1 for a column of another type.
int MySqlDecimalPrecision(const MySqlColumn& column);

// Throws Poco::Data::DataException "column <name>: ..." for the first
// column of the text's result that the connector would crash on or cannot
// read, with what to select instead.  Does nothing for other sessions, or when the server
// cannot prepare the text (its execution will report why).  Call it before
// executing a text through the connector on a MySQL session.
void RefuseUnreadableMySqlColumns(const Connector& connector, const std::string& sql);

}  // namespace dbi
