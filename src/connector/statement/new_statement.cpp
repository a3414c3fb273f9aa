/*
 * Chooses the statement each known backend's connector makes for itself (SQLite, ODBC, MySQL,
 * PostgreSQL); any other backend gets a plain data-layer statement on the session.
 */
#include "connector/statement/new_statement.h"

#include "connector/mysql/mysql.h"
#include "connector/odbc/odbc.h"
#include "connector/postgresql/postgresql.h"
#include "connector/sqlite/sqlite.h"

namespace dbi {

Poco::Data::Statement NewStatement(Poco::Data::Session& session, const Connector& connector) {
    if (connector.backend == Backend::SQLite) return NewSqliteStatement(connector);
    if (connector.backend == Backend::ODBC) return NewOdbcStatement(connector);
    if (connector.backend == Backend::MySQL) return NewMySqlStatement(connector);
    if (connector.backend == Backend::PostgreSQL) return NewPostgresStatement(connector);
    // Only this fallback uses the session; the connector statements above are made from the
    // connector alone.
    return Poco::Data::Statement(session);
}

}  // namespace dbi
