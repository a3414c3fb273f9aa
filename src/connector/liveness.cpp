/*
 * Judges whether a connector's connection is usable, in two ways. ConnectionKnownBroken reads only
 * state the client library already holds and sends nothing to the server. ConnectionAlive makes a
 * round trip bounded by a timeout: an empty query on PostgreSQL, a ping on MySQL, and SELECT 1
 * over ODBC for the PostgreSQL-family, MySQL and SQLite CI servers. Both swallow exceptions, and
 * unknown backends count as neither broken nor dead.
 */
#include "connector/liveness.h"

#include <poll.h>

#include <chrono>

#include <libpq-fe.h>
#include <mysql/errmsg.h>
#include <mysql/mysql.h>
#include <sql.h>
#include <sqlext.h>

#include <Poco/Data/PostgreSQL/SessionHandle.h>

#include "connector/odbc/statement_handle.h"

namespace dbi {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for the answer to an empty query; false on any error or when the
// server does not answer in time.
bool postgres_alive(Poco::Data::PostgreSQL::SessionHandle& handle, int timeoutSeconds) {
    // Holds the handle's mutex for the whole exchange, so other code that locks it cannot use the
    // connection mid-probe.
    Poco::FastMutex::ScopedLock lock(handle.mutex());
    PGconn* conn = handle;
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) return false;
    if (PQsendQuery(conn, "") == 0) return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    bool alive = true;
    for (;;) {
        // Drains every result that is ready without blocking; `alive` turns false if any of them
        // is neither an empty-query nor a command-ok status.
        while (PQisBusy(conn) == 0) {
            PGresult* result = PQgetResult(conn);
            if (result == nullptr) return alive && PQstatus(conn) == CONNECTION_OK;
            const ExecStatusType status = PQresultStatus(result);
            alive = alive && (status == PGRES_EMPTY_QUERY || status == PGRES_COMMAND_OK);
            PQclear(result);
        }
        // The time left until the deadline becomes the poll timeout, so repeated waits never add
        // up past `timeoutSeconds`.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{PQsocket(conn), POLLIN, 0};
        // Zero means the poll timed out and a negative value means it failed; both count as not
        // alive.
        if (::poll(&fd, 1, static_cast<int>(left)) <= 0) return false;
        if (PQconsumeInput(conn) == 0) return false;
    }
}

// Declared here because odbc_alive uses it before its definition below.
bool odbc_broken(SQLHDBC dbc);

bool odbc_alive(SQLHDBC dbc, const Connector& connector, int timeoutSeconds) {
    if (odbc_broken(dbc)) return false;
    // For other ODBC servers the dead-connection attribute alone decides, with no query sent.
    if (!connector.is_postgres_family() && !connector.is_mysql() && !connector.is_sqlite_ci()) return true;
    OdbcStatementHandle stmt(dbc);
    if (stmt.get() == SQL_NULL_HSTMT) return false;
    // ODBC passes integer attributes in the pointer value itself, so 5 seconds is passed as the
    // pointer value 5.
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)), 0);
    return SQL_SUCCEEDED(SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT 1")), SQL_NTS));
}

bool postgres_broken(Poco::Data::PostgreSQL::SessionHandle& handle) {
    Poco::FastMutex::ScopedLock lock(handle.mutex());
    PGconn* conn = handle;
    return conn == nullptr || PQstatus(conn) == CONNECTION_BAD;
}

// A prepared statement's failure leaves its error on the statement, not on
// the connection; the client closes the connection's transport when it
// finds the server gone.
bool mysql_broken(MYSQL* mysql) {
    // A null transport means the client has closed the connection after finding the server gone.
    if (mysql == nullptr || mysql->net.pvio == nullptr) return true;
    const unsigned int error = mysql_errno(mysql);
    return error == CR_SERVER_GONE_ERROR || error == CR_SERVER_LOST;
}

bool odbc_broken(SQLHDBC dbc) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    // If the driver rejects this attribute, the call fails and the connection is counted as not
    // broken.
    return SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE;
}

}  // namespace

bool ConnectionKnownBroken(const Connector& connector) noexcept {
    try {
        switch (connector.backend) {
        case Backend::PostgreSQL: return postgres_broken(*connector.postgres());
        case Backend::MySQL: return mysql_broken(connector.mysql());
        case Backend::ODBC: return odbc_broken(connector.odbc());
        default: return false;
        }
    } catch (...) {
        return false;
    }
}

bool ConnectionAlive(const Connector& connector, int timeoutSeconds) noexcept {
    // A zero or negative timeout becomes one second, so the probe never starts with its deadline
    // already passed.
    if (timeoutSeconds <= 0) timeoutSeconds = 1;
    try {
        switch (connector.backend) {
        case Backend::PostgreSQL: return postgres_alive(*connector.postgres(), timeoutSeconds);
        // mysql_ping returns zero when the server answers.
        case Backend::MySQL: return mysql_ping(connector.mysql()) == 0;
        case Backend::ODBC: return odbc_alive(connector.odbc(), connector, timeoutSeconds);
        default: return true;
        }
    } catch (...) {
        return false;
    }
}

}  // namespace dbi
