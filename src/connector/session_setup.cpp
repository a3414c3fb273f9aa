/*
 * Applies per-session settings when a script takes a session. It turns off POCO's autoExtract
 * feature for ODBC sessions, and for PostgreSQL it installs a notice processor that discards every
 * message.
 */
#include "connector/session_setup.h"

#include <libpq-fe.h>

#include <Poco/Data/DataException.h>
#include <Poco/Data/PostgreSQL/SessionHandle.h>

namespace dbi {
namespace {

void drop_notice(void* /*arg*/, const char* /*message*/) {}

// Sessions without the feature keep their own behaviour.
void disable_auto_extract(Poco::Data::Session& session) {
    try {
        session.setFeature("autoExtract", false);
    } catch (const Poco::Data::NotSupportedException&) {
    }
}

}  // namespace

void SetUpConnection(Poco::Data::Session& session, const Connector& connector) {
    if (connector.is_odbc()) disable_auto_extract(session);
    if (Poco::Data::PostgreSQL::SessionHandle* pg = connector.postgres()) {
        // The handle's mutex is held while the raw PGconn is read and its notice processor
        // replaced.
        Poco::FastMutex::ScopedLock lock(pg->mutex());
        PGconn* conn = *pg;
        if (conn != nullptr) PQsetNoticeProcessor(conn, &drop_notice, nullptr);
    }
}

}  // namespace dbi
