// Named session pools.  The registry lock guards the map only: pools are
// built, and sessions taken from them, without it.
#include <atomic>
#include <climits>
#include <map>
#include <mutex>

#include <Poco/Data/Connector.h>
#include <Poco/Data/DataException.h>
#include <Poco/Data/SessionFactory.h>

#include "internal.h"
#include "veltsql/veltsql.h"

namespace veltsql {
namespace {

// The data layer's pool opens its sessions through a connector key with the
// default login timeout.  Each pool gets a key of its own whose connector
// opens sessions as CreateSessionPtr does: within the URL's timeout, and on
// SQLite failing at once.
class PoolConnector : public Poco::Data::Connector {
public:
    explicit PoolConnector(detail::Target target) : key_(nextKey()), target_(std::move(target)) {}

    const std::string& name() const override { return key_; }

    Poco::AutoPtr<Poco::Data::SessionImpl> createSession(const std::string&, std::size_t) override {
        Poco::Data::Session session = detail::openSession(target_);
        return Poco::AutoPtr<Poco::Data::SessionImpl>(session.impl(), true);
    }

    // Registers a connector for target and returns its key.
    static std::string add(const detail::Target& target) {
        auto* connector = new PoolConnector(target);
        const std::string key = connector->name();
        Poco::Data::SessionFactory::instance().add(connector);  // takes ownership
        return key;
    }

private:
    static std::string nextKey() {
        static std::atomic<unsigned> counter{0};
        return "veltsql-pool-" + std::to_string(++counter);
    }

    const std::string key_;
    const detail::Target target_;
};

class NamedPool : public std::enable_shared_from_this<NamedPool> {
public:
    NamedPool(detail::Target target, int minSessions, int maxSessions, int idleSeconds)
        : target_(std::move(target)),
          connectorKey_(PoolConnector::add(target_)),
          pool_(connectorKey_, target_.connectionString, minSessions, maxSessions, idleSeconds),
          dialect_(target_.dialect) {}

    ~NamedPool() { Poco::Data::SessionFactory::instance().remove(connectorKey_); }

    Poco::Data::SessionPool& pool() { return pool_; }

    DBSessionPtr take() {
        auto held = detail::maskingErrors(target_, [&] {
            return std::make_shared<PooledSession>(PooledSession{shared_from_this(), pool_.get()});
        });
        std::shared_ptr<Poco::Data::Session> session(held, &held->session);
        return std::make_shared<DBSession>(DBSession{session, dialectOf(*session)});
    }

private:
    // A session goes back into its pool when it closes, so it keeps the pool alive.
    struct PooledSession {
        std::shared_ptr<NamedPool> pool;
        Poco::Data::Session session;
    };

    // ODBC pools learn their dialect from the first session's driver.
    std::string dialectOf(Poco::Data::Session& session) {
        {
            std::lock_guard<std::mutex> lock(dialectMutex_);
            if (!dialect_.empty()) return dialect_;
        }
        std::string found = detail::odbcDialect(session);
        std::lock_guard<std::mutex> lock(dialectMutex_);
        if (dialect_.empty()) dialect_ = found;
        return dialect_;
    }

    const detail::Target target_;
    const std::string connectorKey_;
    Poco::Data::SessionPool pool_;
    std::mutex dialectMutex_;
    std::string dialect_;
};

struct PoolRegistry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<NamedPool>> pools;
};

// Lives until the process ends, as the pools in it do.  The data layer's
// session factory, which the pools' destructors still use, is made first so
// that it is destroyed after them.
PoolRegistry& registry() {
    detail::registerConnectors();
    static PoolRegistry instance;
    return instance;
}

[[noreturn]] void poolExists(const std::string& name) {
    throw Poco::Data::SessionPoolExistsException("session pool " + name + " already exists");
}

void checkSizes(const std::string& name, int minSessions, int maxSessions, int idleSeconds) {
    if (minSessions < 0 || maxSessions < 1 || minSessions > maxSessions)
        throw Poco::Data::DataException("session pool " + name + ": minimum " + std::to_string(minSessions) +
                                        " and maximum " + std::to_string(maxSessions) +
                                        " sessions do not fit 0 <= minimum <= maximum, maximum >= 1");
    // The pool's janitor runs every idle/4 seconds, counted in milliseconds
    // in an int; with 0 it would run once and never again.
    if (idleSeconds < 1 || idleSeconds > INT_MAX / 1000)
        throw Poco::Data::DataException("session pool " + name + ": idle time " + std::to_string(idleSeconds) +
                                        " s is outside 1 to " + std::to_string(INT_MAX / 1000) + " s");
}

}  // namespace

Poco::Data::SessionPool* CreateSessionPoolPtr(const std::string& name, const std::string& url, int minSessions,
                                              int maxSessions, int idleSeconds) {
    checkSizes(name, minSessions, maxSessions, idleSeconds);
    std::optional<detail::Target> target = detail::parseTarget(url);
    if (!target) return nullptr;
    PoolRegistry& reg = registry();
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        if (reg.pools.count(name)) poolExists(name);
    }
    detail::registerConnectors();
    auto pool = std::make_shared<NamedPool>(std::move(*target), minSessions, maxSessions, idleSeconds);
    bool inserted = false;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        inserted = reg.pools.emplace(name, pool).second;
    }
    // Another thread took the name meanwhile; the losing pool shuts down
    // (a wait for its timer thread) outside the lock.
    if (!inserted) poolExists(name);
    return &pool->pool();
}

DBSessionPtr getPoolSessionPtr(const std::string& name) {
    std::shared_ptr<NamedPool> pool;
    {
        PoolRegistry& reg = registry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        auto it = reg.pools.find(name);
        if (it != reg.pools.end()) pool = it->second;
    }
    if (!pool) throw Poco::NotFoundException("session pool " + name + " does not exist");
    return pool->take();
}

}  // namespace veltsql
