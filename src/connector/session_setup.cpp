#include "connector/session_setup.h"

#include <libpq-fe.h>

#include <Poco/Data/PostgreSQL/SessionHandle.h>

namespace dbi {
namespace {

void drop_notice(void* /*arg*/, const char* /*message*/) {}

}  // namespace

void SetUpConnection(const Connector& connector) {
    if (Poco::Data::PostgreSQL::SessionHandle* pg = connector.postgres()) {
        Poco::FastMutex::ScopedLock lock(pg->mutex());
        PGconn* conn = *pg;
        if (conn != nullptr) PQsetNoticeProcessor(conn, &drop_notice, nullptr);
    }
}

}  // namespace dbi
