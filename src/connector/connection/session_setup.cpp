/*
 * Applies per-backend settings when a session is taken: the ODBC settings go on the session, and
 * the PostgreSQL settings go on its native handle.
 */
#include "connector/connection/session_setup.h"

#include "connector/odbc/odbc.h"
#include "connector/postgresql/postgresql.h"

namespace dbi {

void SetUpConnection(Poco::Data::Session& session, const Connector& connector) {
    if (connector.is_odbc()) OdbcSetUp(session);
    if (PostgresHandle* pg = connector.postgres()) PostgresSetUp(*pg);
}

}  // namespace dbi
