#include "session/session_record.h"

#include "connector/connection/open_transaction.h"

namespace dbi {

SessionRecord::~SessionRecord() {
    if (!release_) return;
    try {
        release_(*this);
    } catch (...) {
        // The connection is left as it is; the pool drops it if it is dead.
    }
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
