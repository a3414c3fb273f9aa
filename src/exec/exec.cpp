#include "exec/exec.h"

#include "bind/arg_value.h"
#include "exec/bound_statement.h"
#include "exec/execution_call.h"
#include "exec/listeners.h"
#include "exec/result_delivery.h"
#include "plugin/functions.h"
#include "plugin/text.h"
#include "session/session_use.h"

namespace dbi {

void ExecuteStatement(ZContext* ctx, const SessionPtr& session, const TObject* sqlArg, int32_t count,
                      const TObject* args, TObject* slot) {
    SessionUse use(session);
    BoundStatement bound(ctx, use, host_text(sqlArg), count, args);
    const std::size_t affected = bound.Execute();
    DeliverResults(ctx, bound, affected, slot);
    bound.binder().writeBack();
}

int32_t dbi_exec(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    return ExecutionCall(ctx, argv, count, result, [&](const SessionPtr& session, const Args& args, TObject* payload) {
        // The hook carries what the before-listener returned to the after-listener.
        const HostValuePtr hook = MakeHostValue();
        RunListener(ctx, ListenerKind::BeforeExecute, args.at(0), args.at(1), hook.get());
        ExecuteStatement(ctx, session, args.at(1), args.count() - 2, args.at(2), payload);
        RunListener(ctx, ListenerKind::AfterExecute, args.at(0), args.at(1), hook.get());
    });
}

}  // namespace dbi
