/*
 * Asks an ODBC driver about a statement through the narrow calls, each on a statement handle the
 * caller passes in or a new one made from the connection. describe_all counts the result columns
 * and fills one OdbcColumnInfo per column through describe_column. The two public describers fail
 * differently: DescribeOdbcResult throws the driver's diagnostics, while DescribeOdbcColumns
 * returns an empty vector. DescribeOdbcColumns and OdbcParameterCount only prepare the text and
 * never execute it. OdbcDbmsName reads the product name through SQLGetInfo.
 */
#include "connector/odbc/odbc.h"

#include <sqlext.h>

#include <Poco/Data/ODBC/ODBCException.h>

#include "connector/odbc/statement_handle.h"

namespace dbi {
namespace {

bool ok(SQLRETURN rc) { return SQL_SUCCEEDED(rc); }

// Names through the narrow call, as the connector reads them (the driver
// manager converts a Unicode driver's names with the process locale; the
// SQLite driver's own wide calls widen bytes one by one).
bool describe_column(SQLHSTMT h, SQLUSMALLINT c, OdbcColumnInfo& col) {
    // The name buffer starts at 256 bytes. If the reported length does not fit (300 characters,
    // say), the buffer grows to 301 and the column is described again, so the name is never
    // returned cut.
    std::vector<SQLCHAR> name(256);
    SQLSMALLINT nameLength = 0, nullable = 0;
    SQLRETURN rc = SQLDescribeCol(h, c, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLength, &col.sqlType,
                                  &col.size, &col.scale, &nullable);
    if (ok(rc) && static_cast<std::size_t>(nameLength) >= name.size()) {
        name.resize(static_cast<std::size_t>(nameLength) + 1);
        rc = SQLDescribeCol(h, c, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLength, &col.sqlType,
                            &col.size, &col.scale, &nullable);
    }
    if (!ok(rc)) return false;
    col.name.assign(reinterpret_cast<const char*>(name.data()), static_cast<std::size_t>(nameLength));
    // The wide call is made only for its data type. Its name buffer of two units is ignored, and
    // if the call fails the narrow type stands in.
    SQLWCHAR ignored[2];
    SQLSMALLINT ignoredLength = 0, ignoredScale = 0;
    SQLULEN ignoredSize = 0;
    if (!ok(SQLDescribeColW(h, c, ignored, 2, &ignoredLength, &col.wideType, &ignoredSize, &ignoredScale, &nullable)))
        col.wideType = col.sqlType;
    SQLLEN isUnsigned = SQL_FALSE;
    // The return code is not checked, so a driver that writes nothing leaves SQL_FALSE and the
    // column reads as signed.
    SQLColAttribute(h, c, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
    col.isUnsigned = isUnsigned == SQL_TRUE;
    return true;
}

// Empty (with false) when the driver cannot describe a column.
bool describe_all(SQLHSTMT h, std::vector<OdbcColumnInfo>& columns) {
    SQLSMALLINT count = 0;
    if (!ok(SQLNumResultCols(h, &count))) return false;
    columns.assign(static_cast<std::size_t>(count), OdbcColumnInfo{});
    for (SQLSMALLINT c = 0; c < count; ++c)
        if (!describe_column(h, static_cast<SQLUSMALLINT>(c + 1), columns[static_cast<std::size_t>(c)])) return false;
    return true;
}

}  // namespace

std::vector<OdbcColumnInfo> DescribeOdbcResult(SQLHSTMT stmt) {
    std::vector<OdbcColumnInfo> columns;
    if (!describe_all(stmt, columns)) throw Poco::Data::ODBC::StatementException(stmt);
    return columns;
}

std::vector<OdbcColumnInfo> DescribeOdbcColumns(SQLHDBC dbc, const std::string& sql) {
    // The text is prepared on a handle of its own, so no handle of the caller's is prepared or
    // changed.
    OdbcStatementHandle stmt(dbc);
    if (stmt.get() == SQL_NULL_HSTMT) return {};
    auto* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.data()));
    if (!ok(SQLPrepare(stmt.get(), text, static_cast<SQLINTEGER>(sql.size())))) return {};
    std::vector<OdbcColumnInfo> columns;
    if (!describe_all(stmt.get(), columns)) return {};
    return columns;
}

std::optional<std::size_t> OdbcParameterCount(SQLHDBC dbc, const std::string& sql) {
    OdbcStatementHandle stmt(dbc);
    if (stmt.get() == SQL_NULL_HSTMT) return std::nullopt;
    SQLSMALLINT params = 0;
    auto* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str()));
    if (!ok(SQLPrepare(stmt.get(), text, static_cast<SQLINTEGER>(sql.size()))) ||
        !ok(SQLNumParams(stmt.get(), &params)) || params < 0)
        return std::nullopt;
    // A negative count from the driver was already turned into nullopt, so the cast never wraps.
    return static_cast<std::size_t>(params);
}

std::string OdbcDbmsName(SQLHDBC dbc) {
    if (dbc == SQL_NULL_HDBC) return {};
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    // The buffer is zero-filled, and the returned string runs to the first NUL.
    if (!ok(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length))) return {};
    return reinterpret_cast<const char*>(name);
}

}  // namespace dbi
