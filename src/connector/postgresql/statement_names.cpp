/*
 * Keeps the names of server statements to drop in a list attached to the libpq connection as
 * instance data, keyed by pending_events, which also deletes the list when libpq destroys the
 * connection. Names are only appended until 32 have gathered. A pipelined caller then sends them
 * through SendDuePostgresDeallocations, and a non-pipelined one runs them all in a single
 * exchange. Both paths empty the list and act only while the connection reports an idle
 * transaction status.
 */
#include "connector/postgresql/statement_names.h"

#include <cstddef>
#include <vector>

#include <libpq-events.h>

namespace dbi {
namespace {

// Names gathered before they go with an exchange: one write in so many
// calls, when every call drops a statement from the session's cache.
constexpr std::size_t kNamesPerDeallocation = 32;

struct Pending {
    std::vector<std::string> names;
};

// libpq calls this for every event on a connection it is registered with. Only PGEVT_CONNDESTROY
// does any work, freeing the list. Returning 1 reports success for every event.
int pending_events(PGEventId event, void* info, void* /*passThrough*/) {
    if (event == PGEVT_CONNDESTROY) {
        auto* destroyed = static_cast<PGEventConnDestroy*>(info);
        delete static_cast<Pending*>(PQinstanceData(destroyed->conn, &pending_events));
    }
    return 1;
}

Pending* pending_of(const PGconn* conn) { return static_cast<Pending*>(PQinstanceData(conn, &pending_events)); }

}  // namespace

void DeallocatePostgresStatementLater(PGconn* conn, std::string name) {
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) return;  // the server forgets with the connection
    Pending* pending = pending_of(conn);
    if (pending == nullptr) {
        // The procedure is registered before PQsetInstanceData, which accepts data only for a
        // registered procedure. If either call fails, the name is simply not kept.
        if (PQregisterEventProc(conn, &pending_events, "dbi statement names", nullptr) == 0) return;
        pending = new Pending;
        if (PQsetInstanceData(conn, &pending_events, pending) == 0) {
            delete pending;
            return;
        }
    }
    pending->names.push_back(std::move(name));
}

bool PostgresDeallocationsDue(const PGconn* conn) {
    const Pending* pending = pending_of(conn);
    return pending != nullptr && pending->names.size() >= kNamesPerDeallocation;
}

bool SendDuePostgresDeallocations(PGconn* conn) {
    // A null or already-cleared list fails the due check, so pending is non-null below.
    if (!PostgresDeallocationsDue(conn) || PQtransactionStatus(conn) != PQTRANS_IDLE) return false;
    Pending* pending = pending_of(conn);
    for (const std::string& name : pending->names) {
        const std::string sql = "DEALLOCATE " + name;
        // Each name goes as its own parameterless query. If a send fails midway, the list is left
        // untouched and every name is sent again on a later call.
        if (PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 0) return false;
    }
    // The list is cleared only once the Sync is queued. For example, 32 names go out as 32
    // DEALLOCATEs followed by one Sync.
    if (PQpipelineSync(conn) == 0) return false;
    pending->names.clear();
    return true;
}

void DeallocateWaitingPostgresStatements(PGconn* conn) {
    Pending* pending = pending_of(conn);
    if (pending == nullptr || pending->names.empty() || PQtransactionStatus(conn) != PQTRANS_IDLE) return;
    std::string sql;
    // One text of semicolon-separated commands, e.g. names a and b give "DEALLOCATE a;DEALLOCATE
    // b;". The list is cleared before it runs, so names are not kept after a failure.
    for (const std::string& name : pending->names) sql += "DEALLOCATE " + name + ";";
    pending->names.clear();
    PQclear(PQexec(conn, sql.c_str()));
}

}  // namespace dbi
