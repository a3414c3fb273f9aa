// Which kind of database a session talks to, as the rest of the plug-in
// asks it: each test reads the session's dialect and its connector
// (connector/connector.h answers them all).  Without a data-access session
// the connector parts are false.  Exact tests compare bytes; the *_ci tests
// ignore letter case.
#pragma once

#include <string>

#include "connector/connector.h"
#include "session/session_record.h"

namespace dbi {

// The session's connector, answered once; a null session gives Backend::Other.
Connector connector_of(const SessionPtr& s);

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
