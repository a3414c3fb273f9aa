#include "session/session_record.h"

#include "connector/connection/open_transaction.h"

namespace dbi {

SessionRecord::~SessionRecord() {
    {
        // Before the release hook: a pool's next taker must not find this
        // session's statements still prepared on the connection.
        std::lock_guard<std::mutex> use(connection_);
        if (statementCache) statementCache->Clear();
        statementCache.reset();
    }
    if (!release_) return;
    try {
        release_(*this);
    } catch (...) {
        // The connection is left as it is; the pool drops it if it is dead.
    }
}

void SessionRecord::ReleaseStatementCacheIfIdle() noexcept {
    std::unique_lock<std::mutex> use(connection_, std::try_to_lock);
    if (use.owns_lock() && statementCache) statementCache->Clear();
}

}  // namespace dbi

namespace dbi {

SessionPtr adopt_session(veltsql::DBSessionPtr opened) {
    if (!opened) return {};
    auto record = std::make_shared<SessionRecord>(std::move(opened));
    record->on_release([](const SessionRecord& released) {
        if (released.session) RollBackBeforeClose(ConnectorOf(released.session.get(), released.dialect));
    });
    return record;
}

}  // namespace dbi
