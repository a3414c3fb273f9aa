// Which kind of database a session talks to.  Each test reads the session's
// dialect (from the session library) and the data layer's connector name;
// without a data-access session the connector-name parts are false.
// Exact tests compare bytes; the *_ci tests ignore letter case.
#pragma once

#include <string>

#include "session/registry.h"

namespace dbi {

std::string connector_name(const SessionPtr& s);  // empty without a data-access session

bool is_odbc(const SessionPtr& s);
bool is_mysql(const SessionPtr& s);
bool is_postgres_family(const SessionPtr& s);
bool is_mysql_ci(const SessionPtr& s);
bool is_sqlite_ci(const SessionPtr& s);
bool is_oracle_ci(const SessionPtr& s);
bool is_mssql_ci(const SessionPtr& s);
bool is_freetds_ci(const SessionPtr& s);
bool is_postgres_ci(const SessionPtr& s);
bool needs_marker_rewrite(const SessionPtr& s);

// An error message for the host: converted from UTF-8 to the host's narrow
// code page for ODBC sessions, unchanged otherwise.
std::string odbc_error_text(const SessionPtr& s, const std::string& message);
// The data-access session's "bulk" feature; false when it does not know it.
bool supports_bulk(const SessionPtr& s);

}  // namespace dbi
