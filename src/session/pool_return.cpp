/*
 * Snapshots four session settings when a session is taken from a pool, then registers a release
 * callback that rolls back any open transaction and writes the snapshot back. The known and
 * restore helpers swallow Poco exceptions, so a setting the connector lacks is neither read nor
 * written.
 */
#include "session/pool_return.h"

#include <optional>

#include <Poco/Any.h>
#include <Poco/Exception.h>

#include "connector/connection/open_transaction.h"

namespace dbi {
namespace {

// Settings a connector does not have stay unknown and are not restored.
template <class Read>
auto known(Read&& read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const Poco::Exception&) {
        return std::nullopt;
    }
}

template <class Write>
void restore(Write&& write) {
    try {
        write();
    } catch (const Poco::Exception&) {
    }
}

struct PoolSettings {
    std::optional<bool> autocommit, autoextract;
    std::optional<Poco::Any> maxFieldSize, queryTimeout;

    static PoolSettings of(Poco::Data::Session& s) {
        PoolSettings p;
        p.autocommit = known([&] { return s.getFeature("autoCommit"); });
        p.autoextract = known([&] { return s.getFeature("autoExtract"); });
        p.maxFieldSize = known([&] { return s.getProperty("maxFieldSize"); });
        p.queryTimeout = known([&] { return s.getProperty("queryTimeout"); });
        return p;
    }

    void restore_on(Poco::Data::Session& s) const {
        // After the rollback: turning autocommit on would commit what is open.
        if (autocommit) restore([&] { s.setFeature("autoCommit", *autocommit); });
        if (autoextract) restore([&] { s.setFeature("autoExtract", *autoextract); });
        if (maxFieldSize) restore([&] { s.setProperty("maxFieldSize", *maxFieldSize); });
        if (queryTimeout) restore([&] { s.setProperty("queryTimeout", *queryTimeout); });
    }
};

}  // namespace

void ReturnToPoolAsTaken(SessionRecord& record) {
    if (!record.session) return;
    // Marks the record so that error texts use the pool's connection-lost message.
    record.fromPool = true;
    // Read after dbi_pool_session's set-up, so the pool gets the session back in its set-up state.
    const PoolSettings taken = PoolSettings::of(*record.session);
    // taken is captured by value because the callback runs at release, long after this function
    // returns.
    record.on_release([taken](const SessionRecord& released) {
        RollBackOpenTransaction(ConnectorOf(released.session.get(), released.dialect));
        taken.restore_on(*released.session);
    });
}

}  // namespace dbi
