/*
 * Asks the driver to prepare the text on a temporary statement handle and reports how many
 * parameters it found.
 */
#include "connector/odbc_probe.h"

#include <sqlext.h>

namespace dbi {

std::optional<std::size_t> OdbcParameterCount(SQLHDBC dbc, const std::string& sql) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) return std::nullopt;
    std::optional<std::size_t> count;
    SQLSMALLINT params = 0;
    auto* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str()));
    // A failed prepare, a failed count or a negative count all leave the answer unknown.
    if (SQL_SUCCEEDED(SQLPrepare(stmt, text, static_cast<SQLINTEGER>(sql.size()))) &&
        SQL_SUCCEEDED(SQLNumParams(stmt, &params)) && params >= 0)
        count = static_cast<std::size_t>(params);
    // The handle is freed whatever the outcome.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return count;
}

}  // namespace dbi
