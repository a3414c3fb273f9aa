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

}  // namespace dbi
