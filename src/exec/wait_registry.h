// Work running in the background that dbi_wait can wait for, registered
// under a name: "result$N" for a statement started by dbi_exec_async,
// "copy$N" for a copy (numbers shared with "stmt$N", NextWorkName).
//
// An entry is registered before its work starts, so a failure to register
// never leaves work running with nobody to free it.  The first waiter that
// finds the work finished claims the entry (removing it under the
// registry's lock) and delivers it; another waiter then finds nothing.
// Only a time-out leaves the entry registered.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "exec/bound_statement.h"
#include "exec/copy_wait.h"
#include "plugin/guard.h"
#include "session/session_record.h"

namespace dbi {

// A statement running on the worker pool, and its outcome once it ended.
class AsyncStatement {
public:
    AsyncStatement(SessionPtr session, std::unique_ptr<BoundStatement> bound)
        : session_(std::move(session)), bound_(std::move(bound)) {}
    // Frees the statement under its session's lock.
    ~AsyncStatement();
    AsyncStatement(const AsyncStatement&) = delete;
    AsyncStatement& operator=(const AsyncStatement&) = delete;

    // On the worker, with the session in use: executes and records the
    // outcome, then signals.  With an error (the session could not be used)
    // records that instead.
    void Run(std::exception_ptr error);

    // Waits at most timeoutMs (none or negative: without limit); true once
    // the statement has ended.
    bool WaitFor(std::optional<int32_t> timeoutMs);

    // After WaitFor answered true.
    const std::optional<Failure>& failure() const { return failure_; }
    std::size_t affected() const { return affected_; }
    BoundStatement& bound() { return *bound_; }
    const SessionPtr& session() const { return session_; }

private:
    const SessionPtr session_;
    std::unique_ptr<BoundStatement> bound_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool finished_ = false;
    std::size_t affected_ = 0;
    std::optional<Failure> failure_;
};

struct StmtWait {
    std::shared_ptr<AsyncStatement> statement;
};

using WaitEntry = std::shared_ptr<std::variant<StmtWait, CopyWait>>;

// Registers entry under the next "{prefix}$N" name, then runs start (which
// sets the work going).  When start throws, the entry is removed again and
// the error goes on.  Answers the name.
std::string RegisterWait(const char* prefix, WaitEntry entry, const std::function<void()>& start);
// The entry of that name, or empty.
WaitEntry FindWait(const std::string& name);
// Removes the name when it still holds entry: true for the one caller that
// removed it.
bool ClaimWait(const std::string& name, const WaitEntry& entry);

}  // namespace dbi
