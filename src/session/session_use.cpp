/*
 * Starts one use of a session's connection. The record must have a data-access session, or the use
 * throws. The use then takes the record's connection lock: the public constructor waits for it,
 * and TryUse only tries. With the lock held, it works out or reuses the record's cached connector
 * and passes it to KeepManualCommit. Members are initialised in declaration order (session_,
 * lock_, connector_), so the lock is held before connector_of reads or writes the record's cached
 * fields.
 */
#include "session/session_use.h"

#include <Poco/Data/DataException.h>

#include "connector/connection/open_transaction.h"

namespace dbi {
namespace {

const SessionPtr& usable(const SessionPtr& session) {
    if (!session || !session->session) throw Poco::Data::NotConnectedException("the session has no open connection");
    return session;
}

// Called with the record's connection lock held.  The driver product the
// record keeps is the one the connector names.
const Connector& connector_of(SessionRecord& record) {
    // The cached connector is stale when the kept driver product no longer equals its dbms. Then
    // ConnectorOf runs again, with the record's driverProduct passed along.
    const bool stale = record.connector && record.driverProduct && record.connector->dbms != *record.driverProduct;
    if (!record.connector || stale)
        record.connector = ConnectorOf(record.session.get(), record.dialect, &record.driverProduct);
    return *record.connector;
}

}  // namespace

SessionUse::SessionUse(SessionPtr session)
    : session_(std::move(session)), lock_(usable(session_)->connection_lock()), connector_(connector_of(*session_)) {
    KeepManualCommit(connector_);
}

// The caller already owns `held`, so this constructor does no locking of its own.
SessionUse::SessionUse(SessionPtr session, std::unique_lock<std::mutex> held)
    : session_(std::move(session)), lock_(std::move(held)), connector_(connector_of(*session_)) {
    KeepManualCommit(connector_);
}

std::unique_ptr<SessionUse> SessionUse::TryUse(SessionPtr session) {
    std::unique_lock<std::mutex> held(usable(session)->connection_lock(), std::try_to_lock);
    if (!held.owns_lock()) return nullptr;
    return std::unique_ptr<SessionUse>(new SessionUse(std::move(session), std::move(held)));
}

}  // namespace dbi
