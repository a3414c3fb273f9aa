// dbi_exec_async(session, sql, ...): prepares and binds a statement as
// dbi_exec does, on the calling thread, and runs it on the worker pool;
// answers [0, "result$N"] at once.  dbi_wait delivers the rows.
//
// Variables that an execution would write into (`@@`, `@meta` and
// `@result` targets, output parameters) are refused before anything
// starts: the statement ends when no call of the script is there to
// receive them.
#include <memory>
#include <string>
#include <vector>

#include <Poco/Data/DataException.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "exec/execution_call.h"
#include "exec/wait_registry.h"
#include "exec/worker_pool.h"
#include "plugin/functions.h"
#include "plugin/text.h"
#include "session/session_use.h"

namespace dbi {
namespace {

void RefuseWrites(const MyBinder& binder) {
    const OutputTargets& targets = binder.targets();
    std::vector<std::string> named;
    if (!targets.into.empty()) named.push_back("@@ targets");
    if (!targets.meta.empty()) named.push_back("@meta");
    if (!targets.result.empty()) named.push_back("@result");
    if (binder.hasOutputs()) named.push_back("output parameters");
    if (named.empty()) return;
    throw Poco::Data::DataException(
        fmt::format("dbi_exec_async writes into no variable, and this statement names {}; leave them out and read "
                    "the rows from the result of dbi_wait",
                    fmt::join(named, ", ")));
}

}  // namespace

// The statement is bound here, on the script's thread (annotations are
// read through its context); only its execution runs on the pool.
void StartAsyncStatement(ZContext* ctx, const SessionPtr& session, const TObject* sqlArg, int32_t count,
                         const TObject* args, TObject* slot) {
    std::unique_ptr<BoundStatement> bound;
    {
        SessionUse use(session);
        bound = std::make_unique<BoundStatement>(ctx, use, host_text(sqlArg), count, args);
        RefuseWrites(bound->binder());
    }
    auto statement = std::make_shared<AsyncStatement>(session, std::move(bound));
    auto entry = std::make_shared<std::variant<StmtWait, CopyWait>>(StmtWait{statement});
    const std::string name = RegisterWait("result", entry, [&] {
        SubmitSessionTask(session, [statement](SessionUse*, std::exception_ptr error) { statement->Run(error); });
    });
    Zorn_SetStringEx(ctx, slot, name.data(), static_cast<int32_t>(name.size()));
}

int32_t dbi_exec_async(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    return ExecutionCall(ctx, argv, count, result, [&](const SessionPtr& session, const Args& args, TObject* payload) {
        StartAsyncStatement(ctx, session, args.at(1), args.count() - 2, args.at(2), payload);
    });
}

}  // namespace dbi
