// The connector of a session the plug-in holds, for the session layer's
// own use where no SessionUse is at hand (opening, set-up, error texts);
// everything it answers comes from connector/connector.h.
#pragma once

#include "connector/connector.h"
#include "session/session_record.h"

namespace dbi {

// ConnectorOf the record's session and dialect; for a null record, the
// connector of no session (of no backend, able to do nothing).
Connector connector_of(const SessionPtr& s);

}  // namespace dbi
