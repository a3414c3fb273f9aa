/*
 * Reads pipeline-mode answers one result at a time, each one wrapped so that PQclear frees it.
 */
#include "connector/postgresql/pipeline_results.h"

namespace dbi {

PostgresResultPtr NextPostgresResult(PGconn* conn) { return PostgresResultPtr(PQgetResult(conn), &PQclear); }

bool SkipToPostgresSync(PGconn* conn) {
    for (;;) {
        PostgresResultPtr result = NextPostgresResult(conn);
        // A null is the end of one query's answers; the loop stops there only when the connection
        // is no longer OK.
        if (!result) {
            if (PQstatus(conn) != CONNECTION_OK) return false;
            continue;  // the end of one query's answers
        }
        if (PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) return true;
    }
}

}  // namespace dbi
