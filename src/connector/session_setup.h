// What the plug-in sets on a connection when a script takes a session,
// opened anew or from a pool.
#pragma once

#include "connector/connector.h"

namespace dbi {

// libpq writes a server's NOTICE and WARNING messages to the process's
// standard error by default; a plug-in never writes to its host's streams,
// so they are dropped.  Nothing to do for the other backends.
void SetUpConnection(const Connector& connector);

}  // namespace dbi
