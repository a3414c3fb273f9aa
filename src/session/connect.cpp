#include "session/connect.h"

#include <mutex>

#include "connector/connection/url_rules.h"

namespace dbi {
namespace {

std::mutex& ConnectMutex() {
    static std::mutex connecting;
    return connecting;
}

}  // namespace

veltsql::DBSessionPtr OpenConnection(const std::string& url) {
    if (!RulesOfUrl(url).connect_one_at_a_time) return veltsql::CreateSessionPtr(url.c_str());
    std::lock_guard<std::mutex> lock(ConnectMutex());
    return veltsql::CreateSessionPtr(url.c_str());
}

veltsql::DBSessionPtr TakeFromPool(const std::string& pool) {
    std::lock_guard<std::mutex> lock(ConnectMutex());
    return veltsql::getPoolSessionPtr(pool);
}

}  // namespace dbi
