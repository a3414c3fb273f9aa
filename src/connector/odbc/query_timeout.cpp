#include "connector/odbc/odbc.h"

#include <sqlext.h>

#include <Poco/String.h>
#include <fmt/format.h>

#include "connector/odbc/statement_handle.h"

namespace dbi {
namespace {

bool RunOn(SQLHDBC connection, const std::string& sql) {
    OdbcStatementHandle stmt(connection);
    if (stmt.get() == SQL_NULL_HSTMT) return false;
    return SQL_SUCCEEDED(SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                       static_cast<SQLINTEGER>(sql.size())));
}

}  // namespace

OdbcQueryTimeout::OdbcQueryTimeout(SQLHDBC connection, SQLHSTMT statement, int seconds, const std::string& dbms)
    : connection_(connection), seconds_(seconds > 0 ? seconds : 0) {
    if (seconds_ == 0) return;
    // A driver without the attribute runs unbounded, as it would anyway.
    SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds_)),
                   0);
    if (Poco::icompare(dbms, "MariaDB") == 0) {
        if (RunOn(connection, fmt::format("SET SESSION max_statement_time = {}", seconds_)))
            restore_ = "SET SESSION max_statement_time = DEFAULT";
    } else if (Poco::icompare(dbms, "MySQL") == 0) {
        if (RunOn(connection, fmt::format("SET SESSION max_execution_time = {}", seconds_ * 1000)))
            restore_ = "SET SESSION max_execution_time = DEFAULT";
    }
}

OdbcQueryTimeout::~OdbcQueryTimeout() {
    // A failure leaves the limit on the session, where it bounds what runs
    // next by the same time-out; nothing to report from here.
    if (restore_ != nullptr) RunOn(connection_, restore_);
}

bool OdbcQueryTimeout::stopped(const std::string& driverText) const {
    if (seconds_ == 0) return false;
    return OdbcSaysStoppedAtTimeout(driverText);
}

}  // namespace dbi
