/*
 * Makes a statement by the connector's backend: SQLite, ODBC and MySQL sessions get the plug-in's
 * own statement classes, any other backend a plain statement on the session.
 */
#include "connector/new_statement.h"

#include "connector/mysql/statement.h"
#include "connector/odbc/statement.h"
#include "connector/sqlite/statement.h"

namespace dbi {

Poco::Data::Statement NewStatement(Poco::Data::Session& session, const Connector& connector) {
    if (connector.backend == Backend::SQLite) return NewSqliteStatement(connector);
    if (connector.backend == Backend::ODBC) return NewOdbcStatement(connector);
    if (connector.backend == Backend::MySQL) return NewMySqlStatement(connector);
    return Poco::Data::Statement(session);
}

}  // namespace dbi
