/*
 * Keeps a name-to-session map and two name counters as function-local statics, all guarded by one
 * mutex. register_session inserts each session under a fresh "dbsession$n" name.
 * unregister_session and close_session move the entry out under the lock and let the last
 * reference drop after unlocking. find_session and session_name read under the same lock.
 */
#include "session/registry.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "session/session_handle.h"

namespace dbi {
namespace {

std::unordered_map<std::string, SessionPtr>& SessionRegistry() {
    static std::unordered_map<std::string, SessionPtr> registry;
    return registry;
}

std::atomic<int32_t>& SessionCounter() {
    static std::atomic<int32_t> counter{1};
    return counter;
}

std::atomic<int32_t>& NameCounter() {
    static std::atomic<int32_t> counter{1};
    return counter;
}

}  // namespace

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

std::string NextWorkName(const char* prefix) { return fmt::format("{}${}", prefix, NameCounter().fetch_add(1)); }

std::string register_session(SessionPtr session) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    // The counter starts at 1 and fetch_add returns the value before the increment, so the first
    // session is dbsession$1 and the next dbsession$2.
    std::string name = fmt::format("dbsession${}", SessionCounter().fetch_add(1));
    SessionRegistry().emplace(name, std::move(session));
    return name;
}

bool unregister_session(const std::string& name) {
    SessionPtr released;  // the session may close here: outside the lock
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        auto it = SessionRegistry().find(name);
        if (it == SessionRegistry().end()) return false;
        // Moving the pointer into released keeps the session alive past the lock scope, so its
        // destructor runs after the lock_guard unlocks.
        released = std::move(it->second);
        SessionRegistry().erase(it);
    }
    return true;
}

SessionPtr find_session(const TObject* value) {
    const TDbiSession* payload = session_payload(value);
    if (payload == nullptr) return {};
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = SessionRegistry().find(payload->name);
    // Returns a copy of the shared pointer, so the caller keeps the session alive even if it is
    // closed meanwhile.
    return it == SessionRegistry().end() ? SessionPtr() : it->second;
}

bool close_session(TDbiSession& payload) {
    SessionPtr released;  // the session may close here: outside the lock
    bool erased = false;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        auto it = SessionRegistry().find(payload.name);
        if (it != SessionRegistry().end()) {
            released = std::move(it->second);
            SessionRegistry().erase(it);
            erased = true;
        }
        // Renamed whether or not an entry existed, so a second close looks up
        // "DELETED:dbsession$1", erases nothing and returns false.
        payload.name = fmt::format("DELETED:{}", payload.name);
    }
    // A statement or a wait that still holds the session keeps it open;
    // what dbi_exec kept for reuse goes now (never waiting for a call that
    // is running on it).
    if (released) released->ReleaseStatementCacheIfIdle();
    return erased;
}

std::string session_name(const TDbiSession& payload) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    return payload.name;
}

std::size_t registered_session_count() {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    return SessionRegistry().size();
}

}  // namespace dbi
