/*
 * Maps a session record to its connector, treating a null record as no session.
 */
#include "session/session_connector.h"

namespace dbi {

Connector connector_of(const SessionPtr& s) {
    if (!s) return ConnectorOf(nullptr, std::string());
    return ConnectorOf(s->session.get(), s->dialect);
}

}  // namespace dbi
