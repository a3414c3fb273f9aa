#include "connector/odbc_probe.h"

#include <sqlext.h>

#include <Poco/Data/ODBC/SessionImpl.h>

namespace dbi {

SQLHDBC OdbcConnectionOf(Poco::Data::SessionImpl& session) {
    auto* odbc = dynamic_cast<Poco::Data::ODBC::SessionImpl*>(&session);
    return odbc != nullptr ? odbc->dbc().handle() : SQL_NULL_HDBC;
}

std::optional<std::size_t> OdbcParameterCount(SQLHDBC dbc, const std::string& sql) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) return std::nullopt;
    std::optional<std::size_t> count;
    SQLSMALLINT params = 0;
    auto* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str()));
    if (SQL_SUCCEEDED(SQLPrepare(stmt, text, static_cast<SQLINTEGER>(sql.size()))) &&
        SQL_SUCCEEDED(SQLNumParams(stmt, &params)) && params >= 0)
        count = static_cast<std::size_t>(params);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return count;
}

std::string OdbcDbmsNameOf(SQLHDBC dbc) {
    if (dbc == SQL_NULL_HDBC) return {};
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length))) return {};
    return std::string(reinterpret_cast<const char*>(name));
}

}  // namespace dbi
