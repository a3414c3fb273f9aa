#include "session/connect.h"

#include <map>
#include <mutex>

#include "connector/connection/url_rules.h"

namespace dbi {
namespace {

std::mutex& ConnectMutex() {
    static std::mutex connecting;
    return connecting;
}

// Whether each pool the plug-in created connects one at a time, by name
// (a pool's name is never reused).  Pools made by others are not here.
struct PoolRules {
    std::mutex mutex;
    std::map<std::string, bool> oneAtATime;
};

PoolRules& KnownPools() {
    static PoolRules pools;
    return pools;
}

bool PoolConnectsOneAtATime(const std::string& pool) {
    PoolRules& pools = KnownPools();
    std::lock_guard<std::mutex> lock(pools.mutex);
    const auto known = pools.oneAtATime.find(pool);
    return known == pools.oneAtATime.end() || known->second;
}

}  // namespace

veltsql::DBSessionPtr OpenConnection(const std::string& url) {
    if (!RulesOfUrl(url).connect_one_at_a_time) return veltsql::CreateSessionPtr(url.c_str());
    std::lock_guard<std::mutex> lock(ConnectMutex());
    return veltsql::CreateSessionPtr(url.c_str());
}

void NotePool(const std::string& pool, const std::string& url) {
    PoolRules& pools = KnownPools();
    std::lock_guard<std::mutex> lock(pools.mutex);
    pools.oneAtATime[pool] = RulesOfUrl(url).connect_one_at_a_time;
}

veltsql::DBSessionPtr TakeFromPool(const std::string& pool) {
    if (!PoolConnectsOneAtATime(pool)) return veltsql::getPoolSessionPtr(pool);
    std::lock_guard<std::mutex> lock(ConnectMutex());
    return veltsql::getPoolSessionPtr(pool);
}

}  // namespace dbi
