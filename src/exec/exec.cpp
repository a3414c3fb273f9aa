#include "exec/exec.h"

#include <memory>

#include <Poco/Data/RecordSet.h>

#include "bind/arg_value.h"
#include "bind/my_binder.h"
#include "connector/statement/direct.h"
#include "connector/statement/execute.h"
#include "connector/statement/further_results.h"
#include "connector/connection/transaction_text.h"
#include "exec/execution_call.h"
#include "exec/listeners.h"
#include "exec/statement_text.h"
#include "plugin/functions.h"
#include "plugin/text.h"
#include "result/output_targets.h"
#include "result/record_set_source.h"
#include "result/record_set_table.h"
#include "session/session_use.h"

namespace dbi {
namespace {

// Several data sets: the i-th goes into the i-th @result variable, the
// rest into [0], [1], ... of the payload.
void DeliverDataSets(ZContext* ctx, const MyBinder& binder, const std::vector<ResultSource*>& sets,
                     std::size_t affected, TObject* slot) {
    const OutputTargets& targets = binder.targets();
    Zorn_FreeObjectContent(slot);
    Zorn_ForceTable(ctx, slot, static_cast<int32_t>(sets.size()));
    int32_t next = 0;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        TObject* dest = i < targets.result.size() ? VariableOf(ctx, targets.result[i])
                                                  : Zorn_HashSetInt(ctx, slot->v.t, next++);
        if (dest != nullptr) ResultToTable(ctx, static_cast<int64_t>(affected), *sets[i], dest, binder.settings());
        DescribeColumns(ctx, targets, *sets[i], binder.settings());
    }
}

void DeliverResults(ZContext* ctx, const MyBinder& binder, Poco::Data::Statement& stmt, const Connector& connector,
                    std::size_t affected, TObject* slot) {
    Poco::Data::RecordSet recordSet(stmt);
    RecordSetSource first(recordSet);
    std::vector<std::unique_ptr<ResultSource>> further = TakeFurtherResults(stmt, connector);
    const OutputTargets& targets = binder.targets();
    if (!further.empty()) {
        std::vector<ResultSource*> sets{&first};
        for (auto& set : further) sets.push_back(set.get());
        DeliverDataSets(ctx, binder, sets, affected, slot);
        return;
    }
    DescribeColumns(ctx, targets, first, binder.settings());
    if (targets.into.empty()) {
        ResultToTable(ctx, static_cast<int64_t>(affected), first, slot, binder.settings());
    } else {
        DeliverIntoTargets(ctx, targets, first, binder.settings());
    }
}

}  // namespace

void ExecuteStatement(ZContext* ctx, const SessionPtr& session, const TObject* sqlArg, int32_t count,
                      const TObject* args, TObject* slot) {
    SessionUse use(session);
    const Connector& connector = use.connector();
    MyBinder binder(ctx, connector);
    binder.parse(count, args);
    const StatementText text(use, host_text(sqlArg), binder.namedMode());
    if (BeginsTransactionOnlyDirectly(connector, text.sql())) {
        Zorn_FreeObjectContent(slot);
        CountToHost(ctx, slot, ExecuteDirectly(connector, text.sql()).affected);
        return;
    }
    Poco::Data::Statement stmt = text.NewStatement(use);
    binder.bind(stmt, text.markers(), count, args);
    const std::size_t affected = RunStatement(stmt, connector);
    DeliverResults(ctx, binder, stmt, connector, affected, slot);
    binder.writeBack();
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
