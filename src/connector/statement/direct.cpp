/*
 * Runs a text directly on the first client handle the connector has, trying PostgreSQL, then
 * MySQL, then ODBC. Only the ODBC path receives the time-out, and any other connector raises
 * NotSupportedException. DirectQueryTimeout reads that time-out from the session's queryTimeout
 * property.
 */
#include "connector/statement/direct.h"

#include <Poco/Any.h>
#include <Poco/Data/DataException.h>
#include <fmt/format.h>

#include "connector/mysql/mysql.h"
#include "connector/odbc/odbc.h"
#include "connector/postgresql/postgresql.h"

namespace dbi {

DirectResult ExecuteDirectly(const Connector& connector, const std::string& sql, int queryTimeout) {
    if (auto* pg = connector.postgres()) return RunPostgresDirect(*pg, sql);
    if (auto* mysql = connector.mysql()) return RunMySqlDirect(mysql, sql);
    if (void* dbc = connector.odbc()) return RunOdbcDirect(dbc, connector.dbms, sql, queryTimeout);
    throw Poco::Data::NotSupportedException(
        fmt::format("the {} connector has no direct execution", backend_name(connector.backend)));
}

int DirectQueryTimeout(const Connector& connector) {
    if (connector.impl == nullptr) return 0;
    try {
        // A missing property, or one not held as an int, is answered with 0 (unbounded) instead of
        // failing.
        return Poco::AnyCast<int>(connector.impl->getProperty("queryTimeout"));
    } catch (const Poco::Exception&) {
        return 0;
    }
}

}  // namespace dbi
