/*
 * Ends transactions on a connection through each backend's native handle, since the data layer
 * knows only those it began itself. RollBackOpenTransaction picks a per-backend routine that rolls
 * back when the native client reports a transaction open. EndTransactionOpenedInSql commits or
 * rolls back on an ODBC connection running under autocommit, KeepManualCommit puts a PostgreSQL
 * session in manual-commit mode back inside a transaction, and RollBackBeforeClose rolls back ODBC
 * manual-commit work before closing.
 */
#include "connector/open_transaction.h"

#include <string>

#include <libpq-fe.h>
#include <mysql/mysql.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <Poco/Data/ODBC/ODBCException.h>
#include <Poco/Data/PostgreSQL/PostgreSQLException.h>
#include <Poco/Data/PostgreSQL/SessionHandle.h>
#include <Poco/Data/SQLite/SessionImpl.h>

#include "connector/odbc/statement_handle.h"

namespace dbi {
namespace {

bool postgres_clean(Poco::Data::PostgreSQL::SessionHandle& handle) {
    // The handle's mutex is held through the check and the rollback, so no other user of the
    // handle runs a command in between.
    Poco::FastMutex::ScopedLock lock(handle.mutex());
    PGconn* conn = handle;
    if (conn == nullptr) return false;
    const PGTransactionStatusType status = PQtransactionStatus(conn);
    if (status == PQTRANS_IDLE) return true;
    if (status != PQTRANS_INTRANS && status != PQTRANS_INERROR) return false;  // busy or broken
    PGresult* result = PQexec(conn, "ROLLBACK");
    const bool ok = result != nullptr && PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    // Clean only when the ROLLBACK returned COMMAND_OK and the connection is idle afterwards.
    return ok && PQtransactionStatus(conn) == PQTRANS_IDLE;
}

bool mysql_clean(MYSQL* mysql) {
    // Read from the client library's record of the server status, without a round trip.
    if ((mysql->server_status & SERVER_STATUS_IN_TRANS) == 0) return true;
    return mysql_rollback(mysql) == 0;
}

bool sqlite_clean(Poco::Data::SessionImpl* impl) {
    auto* sqlite = dynamic_cast<Poco::Data::SQLite::SessionImpl*>(impl);
    if (sqlite == nullptr) return false;
    // AnyCast throws if the property is not a sqlite3*; RollBackOpenTransaction turns that into
    // false.
    sqlite3* db = Poco::AnyCast<sqlite3*>(sqlite->getProperty("handle"));
    // A nonzero autocommit state means no transaction is open.
    if (sqlite3_get_autocommit(db) != 0) return true;
    return sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Manual-commit mode is ended by the driver; a transaction begun in SQL
// text under autocommit is known only to the database, which is told to
// roll back (a ROLLBACK with nothing open is harmless on PostgreSQL and
// MySQL, and an error that changes nothing elsewhere).
bool odbc_manual_clean(SQLHDBC dbc) {
    SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
    // If the attribute cannot be read, autocommit stays ON and no driver rollback is tried.
    SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr);
    return autocommit != SQL_AUTOCOMMIT_OFF || SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
}

bool odbc_clean(SQLHDBC dbc) {
    const bool ok = odbc_manual_clean(dbc);
    // The ROLLBACK text is sent whatever manual mode gave and its own result is ignored: it covers
    // only a BEGIN made in SQL.
    OdbcStatementHandle stmt(dbc);
    if (stmt.get() != SQL_NULL_HSTMT)
        SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>("ROLLBACK")), SQL_NTS);
    return ok;
}

}  // namespace

bool RollBackOpenTransaction(const Connector& connector) noexcept {
    try {
        switch (connector.backend) {
        case Backend::PostgreSQL: return postgres_clean(*connector.postgres());
        case Backend::MySQL: return mysql_clean(connector.mysql());
        case Backend::SQLite: return sqlite_clean(connector.impl);
        case Backend::ODBC: return odbc_clean(connector.odbc());
        default: return false;
        }
    } catch (...) {
        return false;
    }
}

void EndTransactionOpenedInSql(const Connector& connector, bool commit) {
    if (connector.backend != Backend::ODBC) return;
    SQLHDBC dbc = connector.odbc();
    SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
    // Under manual commit, or when the attribute cannot be read, nothing is sent.
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr)) ||
        autocommit == SQL_AUTOCOMMIT_OFF)
        return;
    OdbcStatementHandle stmt(dbc);
    // Unlike the clean-up paths, failing to get a handle here is an error.
    if (stmt.get() == SQL_NULL_HSTMT) throw Poco::Data::ODBC::ConnectionException(dbc);
    const char* sql = commit ? "COMMIT" : "ROLLBACK";
    if (SQL_SUCCEEDED(SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS)))
        return;
    // The diagnostic is read while the statement handle still exists; it is freed when stmt leaves
    // scope.
    Poco::Data::ODBC::StatementException error(stmt.get());
    // SQLite's word for having nothing open; PostgreSQL and MariaDB accept
    // the statement with nothing open.
    if (error.message().find("no transaction is active") != std::string::npos) return;
    throw error;
}

void KeepManualCommit(const Connector& connector) {
    if (connector.backend != Backend::PostgreSQL) return;
    Poco::Data::PostgreSQL::SessionHandle& handle = *connector.postgres();
    // In autocommit mode there is no transaction to keep.
    if (handle.isAutoCommit()) return;
    {
        Poco::FastMutex::ScopedLock lock(handle.mutex());
        PGconn* conn = handle;
        // A connection that broke is left for the statement to report.
        if (conn == nullptr || PQtransactionStatus(conn) != PQTRANS_IDLE) return;
        if (handle.isTransaction()) {
            // The data layer still counts a transaction that SQL text ended.
            PGresult* result = PQexec(conn, "BEGIN");
            const bool ok = result != nullptr && PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
            if (!ok)
                throw Poco::Data::PostgreSQL::StatementException(
                    std::string("BEGIN statement failed:: ") + PQerrorMessage(conn));
            return;
        }
    }
    // With the handle's transaction flag off, its own startTransaction begins one; this runs after
    // the scoped lock has ended.
    handle.startTransaction();
}

void RollBackBeforeClose(const Connector& connector) noexcept {
    if (connector.backend != Backend::ODBC) return;
    try {
        // A null handle skips the rollback, and failures are swallowed because the function cannot
        // throw.
        if (void* dbc = connector.odbc()) odbc_manual_clean(dbc);
    } catch (...) {
    }
}

}  // namespace dbi
