// The query time-out of a statement the data layer executes on ODBC.
//
// POCO sets the session's "queryTimeout" on each ODBC statement it makes,
// which MariaDB's driver ignores; the server's limit of odbc/query_timeout.h
// covers that driver here as it covers direct execution.
#pragma once

#include <memory>

#include <Poco/Data/Statement.h>
#include <Poco/Data/StatementImpl.h>

#include "connector/connector.h"
#include "connector/odbc/query_timeout.h"

namespace dbi {

// The time-out of the statement's next execution, or null where there is
// none (no time-out set, or not an ODBC statement).
// connector is what ConnectorOf answered for the statement's session.
std::unique_ptr<OdbcQueryTimeout> LimitOdbcStatement(Poco::Data::StatementImpl& impl, const Connector& connector);

}  // namespace dbi
