/*
 * Sends liveness questions to per-backend helpers and turns any exception into an answer, so both
 * functions keep their noexcept promise. A failure counts as unknown in one function and as dead
 * in the other.
 */
#include "connector/connection/liveness.h"

#include "connector/mysql/mysql.h"
#include "connector/odbc/odbc.h"
#include "connector/postgresql/postgresql.h"

namespace dbi {

bool ConnectionKnownBroken(const Connector& connector) noexcept {
    try {
        switch (connector.backend) {
        case Backend::PostgreSQL: return PostgresKnownBroken(*connector.postgres());
        case Backend::MySQL: return MySqlKnownBroken(connector.mysql());
        case Backend::ODBC: return OdbcKnownBroken(connector.odbc());
        default: return false;
        }
    } catch (...) {
        // Failing to ask means nothing is known, which is reported as not broken.
        return false;
    }
}

bool ConnectionAlive(const Connector& connector, int timeoutSeconds) noexcept {
    // A timeout of 0 or -5 becomes 1 second before it reaches the helpers.
    if (timeoutSeconds <= 0) timeoutSeconds = 1;
    try {
        switch (connector.backend) {
        case Backend::PostgreSQL: return PostgresAlive(*connector.postgres(), timeoutSeconds);
        case Backend::MySQL: return MySqlAlive(connector.mysql());
        case Backend::ODBC: return OdbcAlive(connector.odbc(), connector, timeoutSeconds);
        // SQLite and other backends have no server to reach, so they count as alive.
        default: return true;
        }
    } catch (...) {
        // Here a failure to ask counts as dead, the opposite of ConnectionKnownBroken's fallback.
        return false;
    }
}

}  // namespace dbi
