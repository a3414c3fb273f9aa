/*
 * Keeps prepared statements in a process-wide map from generated name to shared handle, guarded by
 * RegistryMutex from session/registry.h, whose NextWorkName also makes the names. A lookup hands
 * back its own shared handle, so a statement removed while an execution holds it lives until that
 * holder lets go.
 */
#include "exec/prepared.h"

#include <mutex>
#include <unordered_map>

#include "session/registry.h"

namespace dbi {
namespace {

// Guarded by RegistryMutex().
std::unordered_map<std::string, PreparedPtr>& PreparedRegistry() {
    static std::unordered_map<std::string, PreparedPtr> registry;
    return registry;
}

}  // namespace

// There is nothing to free when binding never made a statement or there is no session; otherwise
// the lock keeps the release from overlapping any use of the connection.
PreparedStmt::~PreparedStmt() {
    if (!bound || !session) return;
    std::lock_guard<std::mutex> use(session->connection_lock());
    bound.reset();
}

std::string RegisterPrepared(PreparedPtr stmt) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    std::string name = NextWorkName("stmt");
    PreparedRegistry().emplace(name, std::move(stmt));
    return name;
}

PreparedPtr FindPrepared(const std::string& name) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = PreparedRegistry().find(name);
    return it == PreparedRegistry().end() ? PreparedPtr() : it->second;
}

void RemovePrepared(const std::string& name) {
    PreparedPtr released;  // the statement may be freed here: outside the lock
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = PreparedRegistry().find(name);
    if (it == PreparedRegistry().end()) return;
    // Moving the handle out means the statement can only be freed when released is destroyed,
    // after the lock_guard declared later has already unlocked.
    released = std::move(it->second);
    PreparedRegistry().erase(it);
}

}  // namespace dbi
