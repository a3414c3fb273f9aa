// The key the session's last insert generated, asked of the database in
// its own words: SQLite's last_insert_rowid(), PostgreSQL's lastval() (the
// value the session's last nextval() gave, whichever sequence, a serial
// column's included, it came from), MySQL's LAST_INSERT_ID().
#pragma once

#include <Poco/Data/Session.h>
#include <Poco/Types.h>

#include "connector/connector.h"

namespace dbi {

// session is the session the script holds, connector what ConnectorOf
// answered for it.  Throws Poco::NotImplementedException for a connector
// without such a query (ODBC: drivers have no portable one), and the
// connector's exception when the query fails.
Poco::Int64 LastRowId(Poco::Data::Session& session, const Connector& connector);

}  // namespace dbi
