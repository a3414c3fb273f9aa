/*
 * Runs one SQL text by direct execution and writes its rows or its affected count into the
 * caller's slot. ExecuteDirect does the work while the session is in use; dbi_exec_direct wraps it
 * in the shared execution frame, which turns any thrown error into [1, message].
 */
#include "exec/exec_direct.h"

#include <Poco/Data/DataException.h>

#include "connector/statement/direct.h"
#include "exec/execution_call.h"
#include "exec/statement_text.h"
#include "plugin/functions.h"
#include "plugin/host_api.h"
#include "plugin/text.h"
#include "result/record_set_table.h"
#include "session/session_use.h"

namespace dbi {
namespace {

constexpr const char* kOnlyThese = "dbi_exec_direct only support mysql or ODBC or postgresql.";

}  // namespace

void ExecuteDirect(ZContext* ctx, const SessionPtr& session, const TObject* sqlArg, TObject* slot) {
    SessionUse use(session);
    const Connector& connector = use.connector();
    // Connectors without native direct execution are refused before any text is prepared or sent.
    if (!connector.can.native_direct)
        throw Poco::Data::NotSupportedException(kOnlyThese);
    const StatementText text = StatementText::Direct(use, host_text(sqlArg));
    DirectResult result = ExecuteDirectly(connector, text.sql(), DirectQueryTimeout(connector));
    // A set rows pointer means the text produced a data set; otherwise only the affected count is
    // answered.
    if (result.rows) {
        ResultToTable(ctx, result.affected, *result.rows, slot, ResultSettings::direct());
    } else {
        Zorn_FreeObjectContent(slot);
        CountToHost(ctx, slot, result.affected);
    }
}

int32_t dbi_exec_direct(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    return ExecutionCall(ctx, argv, count, result, [&](const SessionPtr& session, const Args& args, TObject* payload) {
        // The frame has already checked that argument 1 is a string.
        ExecuteDirect(ctx, session, args.at(1), payload);
    });
}

}  // namespace dbi
