/*
 * Answers the same session tests as the rest of the plug-in asks them, each by building a
 * Connector from the session's data-access session and dialect and reading its answer. Every call
 * builds a new Connector; nothing is cached between calls.
 */
#include "session/connector_tests.h"

#include "plugin/text.h"

namespace dbi {

Connector connector_of(const SessionPtr& s) {
    // A null session still yields a Connector, built from a null data-access session and an empty
    // dialect, so every test is answered rather than dereferencing null.
    if (!s) return ConnectorOf(nullptr, std::string());
    return ConnectorOf(s->session.get(), s->dialect);
}

std::string connector_name(const SessionPtr& s) { return connector_of(s).name; }

bool is_odbc(const SessionPtr& s) { return connector_of(s).is_odbc(); }
bool is_mysql(const SessionPtr& s) { return connector_of(s).is_mysql(); }
bool is_postgres_family(const SessionPtr& s) { return connector_of(s).is_postgres_family(); }
bool is_mysql_ci(const SessionPtr& s) { return connector_of(s).is_mysql_ci(); }
bool is_sqlite_ci(const SessionPtr& s) { return connector_of(s).is_sqlite_ci(); }
bool is_oracle_ci(const SessionPtr& s) { return connector_of(s).is_oracle_ci(); }
bool is_mssql_ci(const SessionPtr& s) { return connector_of(s).is_mssql_ci(); }
bool is_freetds_ci(const SessionPtr& s) { return connector_of(s).is_freetds_ci(); }
bool is_postgres_ci(const SessionPtr& s) { return connector_of(s).is_postgres_ci(); }
bool needs_marker_rewrite(const SessionPtr& s) { return connector_of(s).needs_marker_rewrite(); }

std::string odbc_error_text(const SessionPtr& s, const std::string& message) {
    return is_odbc(s) ? utf8_to_local(message) : message;
}

// Bulk support is read from the connector's bulk_binding capability, not asked of the session.
bool supports_bulk(const SessionPtr& s) { return connector_of(s).can.bulk_binding; }

}  // namespace dbi
