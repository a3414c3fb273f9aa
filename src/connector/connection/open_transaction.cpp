/*
 * Routes transaction queries and cleanups to per-backend helpers chosen by connector.backend.
 * Backends without a helper fall back to the data layer's own state, or nothing is done for them.
 */
#include "connector/connection/open_transaction.h"

#include "connector/mysql/mysql.h"
#include "connector/odbc/odbc.h"
#include "connector/postgresql/postgresql.h"
#include "connector/sqlite/sqlite.h"

namespace dbi {

bool InTransaction(const Connector& connector, Poco::Data::Session& session) {
    switch (connector.backend) {
    case Backend::PostgreSQL: return PostgresInTransaction(*connector.postgres());
    case Backend::MySQL: return MySqlInTransaction(connector.mysql());
    case Backend::SQLite: return SqliteInTransaction(connector.impl);
    // ODBC and other backends answer from the data layer, which does not see transactions opened
    // in SQL text.
    default: return session.isTransaction();
    }
}

bool RollBackOpenTransaction(const Connector& connector) noexcept {
    try {
        switch (connector.backend) {
        case Backend::PostgreSQL: return PostgresRollBackOpen(*connector.postgres());
        case Backend::MySQL: return MySqlRollBackOpen(connector.mysql());
        case Backend::SQLite: return SqliteRollBackOpen(connector.impl);
        case Backend::ODBC: return OdbcRollBackOpen(connector.odbc());
        default: return false;
        }
    } catch (...) {
        // An exception means the connection could not be shown to be clean, so the answer is
        // false.
        return false;
    }
}

void EndTransactionOpenedInSql(const Connector& connector, bool commit) {
    // Only ODBC needs an explicit COMMIT or ROLLBACK here; every other backend returns without
    // acting.
    if (connector.backend == Backend::ODBC) OdbcEndTransactionOpenedInSql(connector.odbc(), commit);
}

void KeepManualCommit(const Connector& connector) {
    // Only native PostgreSQL sessions get the fresh BEGIN; any exception from it reaches the
    // caller.
    if (connector.backend == Backend::PostgreSQL) PostgresKeepManualCommit(*connector.postgres());
}

void RollBackBeforeClose(const Connector& connector) noexcept {
    // Only ODBC sessions commit on close, so all the others return at once.
    if (connector.backend != Backend::ODBC) return;
    try {
        // A null handle, meaning impl is not an ODBC session, skips the rollback. The catch
        // swallows the driver's errors to keep the noexcept promise.
        if (void* dbc = connector.odbc()) OdbcRollBackManualCommit(dbc);
    } catch (...) {
    }
}

}  // namespace dbi
