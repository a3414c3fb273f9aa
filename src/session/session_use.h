// One use of a session's connection: holds the session's connection lock
// from construction to destruction, so one statement at a time runs on it,
// and answers what its connector is, once.
#pragma once

#include <memory>
#include <mutex>

#include <Poco/Data/Session.h>

#include "connector/connector.h"
#include "session/session_record.h"

namespace dbi {

class SessionUse {
public:
    // Waits while another call uses the connection.  Throws
    // Poco::Data::NotConnectedException for a record without a data-access
    // session.  A session in manual-commit mode has a transaction open
    // when the use begins (KeepManualCommit).
    explicit SessionUse(SessionPtr session);

    // The use, or null at once when another call holds the connection: for
    // background work that must not sit blocked on one session while others
    // wait.
    static std::unique_ptr<SessionUse> TryUse(SessionPtr session);

    Poco::Data::Session& data() const { return *session_->session; }
    const Connector& connector() const { return connector_; }
    const SessionPtr& session() const { return session_; }

private:
    SessionUse(SessionPtr session, std::unique_lock<std::mutex> held);

    SessionPtr session_;
    std::unique_lock<std::mutex> lock_;
    Connector connector_;
};

}  // namespace dbi
