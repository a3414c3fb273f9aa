// Facts of an ODBC connection the data layer does not tell, asked of the
// driver itself.
#pragma once

#include <optional>
#include <string>

#include <sql.h>

#include <Poco/Data/SessionImpl.h>

namespace dbi {

// The connection of an ODBC connector session; SQL_NULL_HDBC for others.
SQLHDBC OdbcConnectionOf(Poco::Data::SessionImpl& session);

// The parameter markers the driver finds in sql (SQLPrepare on a statement
// handle of its own, then SQLNumParams); unknown when the driver cannot
// prepare the text without running it.
std::optional<std::size_t> OdbcParameterCount(SQLHDBC dbc, const std::string& sql);

// The driver's DBMS name (SQL_DBMS_NAME), empty when it gives none.
// (result/record_set_odbc_describe.h has the same question as OdbcDbmsName,
// until the ODBC facts move here.)
std::string OdbcDbmsNameOf(SQLHDBC dbc);

}  // namespace dbi
