// What the plug-in sets on a connection when a script takes a session,
// opened anew or from a pool.
#pragma once

#include <Poco/Data/Session.h>

#include "connector/connector.h"

namespace dbi {

// ODBC sessions read values piecewise (autoExtract off): the connector
// sizes bound text buffers in characters and cuts UTF-8 text, and where a
// driver fills such a buffer without its terminator (MariaDB ODBC) reads
// past its end.  libpq writes a server's NOTICE and WARNING messages to the
// process's standard error by default; a plug-in never writes to its host's
// streams, so they are dropped.  Nothing to do for the other backends.
// session is the session the script takes, connector what ConnectorOf
// answered for it.
void SetUpConnection(Poco::Data::Session& session, const Connector& connector);

}  // namespace dbi
