// What an ODBC driver says about the columns of a result.
#pragma once

#include <sql.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace dbi {

struct OdbcColumnInfo {
    std::string name;                    // as the narrow call gives it
    SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;  // as the narrow call gives it
    // As the wide call gives it: to the narrow call the driver manager
    // reports a Unicode driver's wide character types as narrow ones.
    SQLSMALLINT wideType = SQL_UNKNOWN_TYPE;
    SQLULEN size = 0;                    // characters of a text type, digits of a numeric
    SQLSMALLINT scale = 0;
    bool isUnsigned = false;
};

// The result columns of a prepared or executed statement handle; throws
// the connector's StatementException when the driver cannot describe one.
std::vector<OdbcColumnInfo> DescribeOdbcResult(SQLHSTMT stmt);

// The result columns of a text, prepared on a statement handle of its own
// and never executed (the connector keeps neither a column's SQL type nor
// its statement handle in reach).  Empty when the driver cannot prepare or
// describe the text.
std::vector<OdbcColumnInfo> DescribeOdbcColumns(SQLHDBC dbc, const std::string& sql);

// The parameter markers the driver finds in a text (prepared on a handle of
// its own, then SQLNumParams); unknown when it cannot prepare the text
// without running it.
std::optional<std::size_t> OdbcParameterCount(SQLHDBC dbc, const std::string& sql);

// The product name the driver reports (SQL_DBMS_NAME), empty when unknown.
std::string OdbcDbmsName(SQLHDBC dbc);

}  // namespace dbi
