#include "exec/wait_one.h"

#include "exec/result_delivery.h"
#include "exec/wait_registry.h"
#include "plugin/result_table.h"
#include "session/session_error.h"
#include "session/session_use.h"

namespace dbi {
namespace {

// The data layer's own words for a statement not finished in time.
constexpr const char* kStatementTimedOut = "Statement timed out.";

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

}  // namespace

void WaitOne(ZContext* ctx, const std::string& name, std::optional<int32_t> timeoutMs, TObject* dest) {
    const WaitEntry entry = FindWait(name);
    if (!entry) return;
    if (auto* stmt = std::get_if<StmtWait>(entry.get())) {
        WaitStatement(ctx, name, entry, *stmt->statement, timeoutMs, dest);
    }
}

}  // namespace dbi
