/*
 * Prepares statement text on its own ODBC statement handle, never executing it, to read each
 * result column's SQL type, size and scale, and asks the connection for its product name; any
 * failing ODBC call gives an empty answer.
 */
#include "result/record_set_odbc_describe.h"

#include <sqlext.h>

#include <memory>
#include <type_traits>

namespace dbi {
namespace {

// Closes any cursor before freeing the handle; as the handle's deleter it runs on every return
// once allocation succeeded.
struct FreeStatement {
    void operator()(void* stmt) const {
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
};
using StatementHandle = std::unique_ptr<std::remove_pointer_t<SQLHSTMT>, FreeStatement>;

}  // namespace

std::vector<OdbcColumnInfo> DescribeOdbcColumns(SQLHDBC dbc, const std::string& sql) {
    if (dbc == SQL_NULL_HDBC) return {};
    SQLHSTMT raw = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &raw))) return {};
    StatementHandle stmt(raw);
    // SQLPrepare takes a non-const pointer; the length is passed, so no terminator is needed.
    auto* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.data()));
    if (!SQL_SUCCEEDED(SQLPrepare(stmt.get(), text, static_cast<SQLINTEGER>(sql.size())))) return {};
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt.get(), &count))) return {};
    std::vector<OdbcColumnInfo> columns(static_cast<std::size_t>(count));
    for (SQLSMALLINT c = 0; c < count; ++c) {
        OdbcColumnInfo& info = columns[static_cast<std::size_t>(c)];
        SQLCHAR name[256];
        SQLSMALLINT nameLength = 0, nullable = 0;
        // ODBC numbers columns from 1; the name is read but discarded, and one failed column
        // discards every column.
        if (!SQL_SUCCEEDED(SQLDescribeCol(stmt.get(), static_cast<SQLUSMALLINT>(c + 1), name, sizeof name, &nameLength,
                                          &info.sqlType, &info.size, &info.scale, &nullable)))
            return {};
    }
    return columns;
}

std::string OdbcDbmsName(SQLHDBC dbc) {
    if (dbc == SQL_NULL_HDBC) return {};
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length))) return {};
    return reinterpret_cast<const char*>(name);
}

}  // namespace dbi
