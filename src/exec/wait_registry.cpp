/*
 * Keeps the process-wide map of background work by name, guarded by the shared registry mutex, and
 * the AsyncStatement that a worker runs and waiters block on. RegisterWait inserts the entry
 * before starting the work and FindWait looks it up. ClaimWait removes a name only while it still
 * holds the same entry, so one caller gets true.
 */
#include "exec/wait_registry.h"

#include <unordered_map>

#include "session/registry.h"

namespace dbi {
namespace {

// Guarded by RegistryMutex().
std::unordered_map<std::string, WaitEntry>& WaitRegistry() {
    static std::unordered_map<std::string, WaitEntry> registry;
    return registry;
}

}  // namespace

AsyncStatement::~AsyncStatement() {
    if (!bound_ || !session_) return;
    // Resetting the bound statement under the connection lock keeps its teardown from overlapping
    // another use of the connection.
    std::lock_guard<std::mutex> use(session_->connection_lock());
    bound_.reset();
}

void AsyncStatement::Run(std::exception_ptr error) {
    std::size_t affected = 0;
    std::optional<Failure> failure = capture_failure([&] {
        if (error) std::rethrow_exception(error);
        affected = bound_->Execute();
    });
    // The outcome is stored and finished_ set under mutex_, so a waiter that sees finished_ reads
    // complete affected_ and failure_ values.
    std::lock_guard<std::mutex> lock(mutex_);
    affected_ = affected;
    failure_ = std::move(failure);
    finished_ = true;
    ended_.notify_all();
}

bool AsyncStatement::WaitFor(std::optional<int32_t> timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!timeoutMs || *timeoutMs < 0) {
        ended_.wait(lock, [&] { return finished_; });
        return true;
    }
    // Returns false when the time runs out before finished_ is set; a zero time-out only tests it.
    return ended_.wait_for(lock, std::chrono::milliseconds(*timeoutMs), [&] { return finished_; });
}

std::string RegisterWait(const char* prefix, WaitEntry entry, const std::function<void()>& start) {
    std::string name;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        name = NextWorkName(prefix);
        WaitRegistry().emplace(name, entry);
    }
    try {
        start();
    } catch (...) {
        ClaimWait(name, entry);
        throw;
    }
    return name;
}

WaitEntry FindWait(const std::string& name) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = WaitRegistry().find(name);
    return it == WaitRegistry().end() ? WaitEntry() : it->second;
}

bool ClaimWait(const std::string& name, const WaitEntry& entry) {
    WaitEntry released;  // may free the work: outside the lock
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = WaitRegistry().find(name);
    if (it == WaitRegistry().end() || it->second != entry) return false;
    released = std::move(it->second);
    WaitRegistry().erase(it);
    return true;
}

}  // namespace dbi
