// What the ODBC driver says about a record set's columns, beyond what the
// connector keeps (internal to result/record_set_odbc*.cpp).
//
// The connector keeps neither a column's SQL type nor its statement handle
// in reach, so the statement text is prepared once more on a statement
// handle of its own and described; that statement is never executed.
#pragma once

#include <sql.h>

#include <cstddef>
#include <string>
#include <vector>

namespace dbi {

struct OdbcColumnInfo {
    SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;
    SQLULEN size = 0;          // characters of a text type, digits of a numeric
    SQLSMALLINT scale = 0;
};

// Empty when the driver cannot prepare or describe the text.
std::vector<OdbcColumnInfo> DescribeOdbcColumns(SQLHDBC dbc, const std::string& sql);

// The product name the driver reports (SQL_DBMS_NAME), empty when unknown.
std::string OdbcDbmsName(SQLHDBC dbc);

}  // namespace dbi
