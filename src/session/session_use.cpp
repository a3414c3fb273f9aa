#include "session/session_use.h"

#include <Poco/Data/DataException.h>

#include "connector/connection/open_transaction.h"

namespace dbi {
namespace {

const SessionPtr& usable(const SessionPtr& session) {
    if (!session || !session->session) throw Poco::Data::NotConnectedException("the session has no open connection");
    return session;
}

}  // namespace

SessionUse::SessionUse(SessionPtr session)
    : session_(std::move(session)),
      lock_(usable(session_)->connection_lock()),
      connector_(ConnectorOf(session_->session.get(), session_->dialect, &session_->driverProduct)) {
    KeepManualCommit(connector_);
}

SessionUse::SessionUse(SessionPtr session, std::unique_lock<std::mutex> held)
    : session_(std::move(session)),
      lock_(std::move(held)),
      connector_(ConnectorOf(session_->session.get(), session_->dialect, &session_->driverProduct)) {
    KeepManualCommit(connector_);
}

std::unique_ptr<SessionUse> SessionUse::TryUse(SessionPtr session) {
    std::unique_lock<std::mutex> held(usable(session)->connection_lock(), std::try_to_lock);
    if (!held.owns_lock()) return nullptr;
    return std::unique_ptr<SessionUse>(new SessionUse(std::move(session), std::move(held)));
}

}  // namespace dbi
