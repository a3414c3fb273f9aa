// Whether a connection still reaches its server, asked of the server
// itself: the data layer's isConnected() answers from what it last saw,
// and says yes long after a server was killed.
#pragma once

#include "connector/connector.h"

namespace dbi {

// A cheap round trip (PostgreSQL: an empty query; MySQL: a ping; ODBC: the
// driver's connection-dead attribute, then SELECT 1 for the databases
// whose dialect is known), waited for at most `timeoutSeconds` where the
// client library allows it.  SQLite has no server: true.  Never throws.
bool ConnectionAlive(const Connector& connector, int timeoutSeconds) noexcept;

// Whether the client library already knows, without asking the server, that
// the connection broke (a failed call found the server gone): PostgreSQL's
// connection status, MySQL's last error, ODBC's connection-dead attribute
// where the driver answers it locally.  Meant for right after a failure;
// false when nothing is known.  Never throws.
bool ConnectionKnownBroken(const Connector& connector) noexcept;

}  // namespace dbi
