/*
 * Marks and checks transactions only where a lost transaction can be detected. That is natively on
 * PostgreSQL, and through a mark set at begin on ODBC connections to a PostgreSQL-family database.
 */
#include "connector/connection/transaction_state.h"

#include "connector/odbc/odbc.h"
#include "connector/postgresql/postgresql.h"

namespace dbi {
namespace {

bool odbc_postgres(const Connector& connector) { return connector.is_odbc() && connector.is_postgres_family(); }

}  // namespace

bool MarkTransactionBegun(const Connector& connector) noexcept {
    try {
        // Connectors other than ODBC to PostgreSQL need no mark and report success; an exception
        // reports failure.
        return !odbc_postgres(connector) || OdbcMarkTransactionBegun(connector.odbc());
    } catch (...) {
        return false;
    }
}

bool TransactionLost(const Connector& connector) noexcept {
    try {
        // Native PostgreSQL reads the aborted state from its handle; ODBC to PostgreSQL checks
        // whether the mark set at begin survives.
        if (connector.backend == Backend::PostgreSQL) return PostgresTransactionAborted(*connector.postgres());
        if (odbc_postgres(connector)) return OdbcTransactionMarkLost(connector.odbc());
        return false;
    } catch (...) {
        return false;
    }
}

}  // namespace dbi
