#include "exec/wait_one.h"

#include <chrono>
#include <future>

#include "exec/result_delivery.h"
#include "exec/wait_registry.h"
#include "plugin/result_table.h"
#include "session/session_error.h"
#include "session/session_use.h"

namespace dbi {
namespace {

// The data layer's own words for a statement not finished in time.
constexpr const char* kStatementTimedOut = "Statement timed out.";
// A copy without a time-out is looked at this often.
constexpr auto kCopySlice = std::chrono::milliseconds(100);

void WaitStatement(ZContext* ctx, const std::string& name, const WaitEntry& entry, AsyncStatement& statement,
                   std::optional<int32_t> timeoutMs, TObject* dest) {
    if (!statement.WaitFor(timeoutMs)) {
        ResultTable(ctx, dest).fail(-1, kStatementTimedOut);
        return;
    }
    if (!ClaimWait(name, entry)) return;  // another waiter delivers it
    ResultTable out(ctx, dest);
    if (const std::optional<Failure>& failure = statement.failure()) {
        out.fail(1, session_error_text(statement.session(), *failure));
        return;
    }
    out.set_status(0);
    auto converted = capture_failure([&] {
        // The result is read from the statement, which is the session's.
        SessionUse use(statement.session());
        DeliverCurrentDataSet(ctx, statement.bound(), statement.affected(), out.slot(1));
    });
    if (converted) out.fail(1, session_error_text(statement.session(), *converted));
}

void WaitCopy(ZContext* ctx, const std::string& name, const WaitEntry& entry, const CopyWait::Args& copy,
              std::optional<int32_t> timeoutMs, TObject* dest) {
    std::future_status status;
    if (timeoutMs) {
        status = copy.done.wait_for(std::chrono::milliseconds(*timeoutMs));
    } else {
        // A deferred signal never becomes ready by waiting: it is
        // answered as such here too, instead of being waited on forever.
        while ((status = copy.done.wait_for(kCopySlice)) == std::future_status::timeout) {}
    }
    if (status == std::future_status::timeout) {
        ResultTable(ctx, dest).fail(-1, "timeout");
        return;
    }
    if (status == std::future_status::deferred) {
        ResultTable(ctx, dest).fail(-2, "deferred");
        return;
    }
    if (!ClaimWait(name, entry)) return;
    ResultTable out(ctx, dest);
    out.set_status(copy.result.status);
    if (copy.result.status != 0) {
        out.set_string(copy.result.message);
    } else {
        Zorn_SetInt64(ctx, out.slot(1), copy.result.count);
    }
}

}  // namespace

void WaitOne(ZContext* ctx, const std::string& name, std::optional<int32_t> timeoutMs, TObject* dest) {
    const WaitEntry entry = FindWait(name);
    if (!entry) return;
    if (auto* stmt = std::get_if<StmtWait>(entry.get())) {
        WaitStatement(ctx, name, entry, *stmt->statement, timeoutMs, dest);
    } else if (auto* copy = std::get_if<CopyWait>(entry.get())) {
        WaitCopy(ctx, name, entry, *copy->args, timeoutMs, dest);
    }
}

}  // namespace dbi
