// Every statement the plug-in runs through the data layer is made here, so
// that each connector's statement reads its values exactly (see
// connector/sqlite/statement.h for SQLite, connector/odbc/statement.h for
// ODBC, connector/mysql/statement.h for MySQL).
#pragma once

#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>

#include "connector/connector.h"

namespace dbi {

// session is the session the script holds (a pool's decorator, when pooled),
// connector what ConnectorOf answered for it.
Poco::Data::Statement NewStatement(Poco::Data::Session& session, const Connector& connector);

}  // namespace dbi
