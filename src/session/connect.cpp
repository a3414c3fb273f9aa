#include "session/connect.h"

#include <mutex>

#include "session/secrets.h"

namespace dbi {
namespace {

std::mutex& ConnectMutex() {
    static std::mutex connecting;
    return connecting;
}

}  // namespace

veltsql::DBSessionPtr OpenConnection(const std::string& url) {
    if (!is_odbc_url(url)) return veltsql::CreateSessionPtr(url.c_str());
    std::lock_guard<std::mutex> lock(ConnectMutex());
    return veltsql::CreateSessionPtr(url.c_str());
}

veltsql::DBSessionPtr TakeFromPool(const std::string& pool) {
    std::lock_guard<std::mutex> lock(ConnectMutex());
    return veltsql::getPoolSessionPtr(pool);
}

}  // namespace dbi
