/*
 * Checks and adjusts the transaction and health state of a libpq connection held by a
 * PostgresHandle. Each function takes the handle's mutex before it touches the PGconn. Each one
 * treats a null connection as not alive, broken, not in a transaction or having nothing to roll
 * back. PostgresKeepManualCommit is the one that may start a transaction, either by sending BEGIN
 * itself or through the handle.
 */
#include <poll.h>

#include <chrono>
#include <string>

#include <libpq-fe.h>

#include <Poco/Data/PostgreSQL/PostgreSQLException.h>
#include <Poco/Data/PostgreSQL/SessionHandle.h>

#include "connector/postgresql/postgresql.h"
#include "connector/postgresql/statement_names.h"

namespace dbi {
namespace {

using Clock = std::chrono::steady_clock;

// Does nothing with server notices; PostgresSetUp installs it so that notices are dropped.
void drop_notice(void* /*arg*/, const char* /*message*/) {}

}  // namespace

// Sends an empty query and waits up to timeoutSeconds for its results. It returns true only if
// every result was empty or a command result and the connection is still OK once PQgetResult
// returns null. For example, with timeoutSeconds 2 the first poll waits at most 2000 ms.
bool PostgresAlive(PostgresHandle& handle, int timeoutSeconds) {
    Poco::FastMutex::ScopedLock lock(handle.mutex());
    PGconn* conn = handle;
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) return false;
    if (PQsendQuery(conn, "") == 0) return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    bool alive = true;
    for (;;) {
        // Results are only taken while libpq can give them without blocking; otherwise the loop
        // polls the socket for the time left.
        while (PQisBusy(conn) == 0) {
            PGresult* result = PQgetResult(conn);
            if (result == nullptr) return alive && PQstatus(conn) == CONNECTION_OK;
            const ExecStatusType status = PQresultStatus(result);
            alive = alive && (status == PGRES_EMPTY_QUERY || status == PGRES_COMMAND_OK);
            PQclear(result);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{PQsocket(conn), POLLIN, 0};
        // A poll that times out or fails counts as not alive.
        if (::poll(&fd, 1, static_cast<int>(left)) <= 0) return false;
        if (PQconsumeInput(conn) == 0) return false;
    }
}

bool PostgresKnownBroken(PostgresHandle& handle) {
    Poco::FastMutex::ScopedLock lock(handle.mutex());
    PGconn* conn = handle;
    return conn == nullptr || PQstatus(conn) == CONNECTION_BAD;
}

bool PostgresRollBackOpen(PostgresHandle& handle) {
    Poco::FastMutex::ScopedLock lock(handle.mutex());
    PGconn* conn = handle;
    if (conn == nullptr) return false;
    const PGTransactionStatusType status = PQtransactionStatus(conn);
    if (status != PQTRANS_IDLE) {
        // Only an open or failed transaction is rolled back; an active or unknown status gives
        // false without sending anything.
        if (status != PQTRANS_INTRANS && status != PQTRANS_INERROR) return false;  // busy or broken
        PGresult* result = PQexec(conn, "ROLLBACK");
        const bool ok = result != nullptr && PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!ok) return false;
    }
    // Runs after any rollback, so it also runs for a connection that was already idle.
    DeallocateWaitingPostgresStatements(conn);
    // Success means the server reports idle after both steps.
    return PQtransactionStatus(conn) == PQTRANS_IDLE;
}

// In manual-commit mode, keeps a transaction open. If the handle still counts one, it sends BEGIN
// itself; otherwise it asks the handle to start one.
void PostgresKeepManualCommit(PostgresHandle& handle) {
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
    // Reached only when the connection is idle and the handle counts no transaction; this runs
    // after the block, so the mutex is no longer held.
    handle.startTransaction();
}

bool PostgresInTransaction(PostgresHandle& handle) {
    Poco::FastMutex::ScopedLock lock(handle.mutex());
    PGconn* conn = handle;
    if (conn == nullptr) return false;
    const PGTransactionStatusType status = PQtransactionStatus(conn);
    // A failed transaction still counts as open.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

bool PostgresTransactionAborted(PostgresHandle& handle) {
    Poco::FastMutex::ScopedLock lock(handle.mutex());
    PGconn* conn = handle;
    return conn != nullptr && PQtransactionStatus(conn) == PQTRANS_INERROR;
}

void PostgresSetUp(PostgresHandle& handle) {
    Poco::FastMutex::ScopedLock lock(handle.mutex());
    PGconn* conn = handle;
    if (conn != nullptr) PQsetNoticeProcessor(conn, &drop_notice, nullptr);
}

}  // namespace dbi
