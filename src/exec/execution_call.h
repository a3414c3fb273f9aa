// The frame the execution functions share: [0] a session handle, [1] the
// SQL text; rejected arguments leave the result untouched; a closed session
// gives [1, "can't found db session"]; the work writes its payload into
// [1] of [0, payload], and any error it raises becomes [1, message] (shown
// as session_error_text shows it).
#pragma once

#include <cstdint>

#include <zorn.h>

#include "plugin/guard.h"
#include "plugin/host_api.h"
#include "plugin/result_table.h"
#include "session/registry.h"
#include "session/session_error.h"

namespace dbi {

// work(const SessionPtr& session, const Args& args, TObject* payload)
template <class Work>
int32_t ExecutionCall(ZContext* ctx, TObject* argv, int32_t count, TObject* result, Work&& work) {
    Args args(argv, count);
    if (count < 2 || !args.is_handle(0) || !args.is_string(1)) return 0;
    ResultTable out(ctx, result);
    SessionPtr session = find_session(args.at(0));
    if (!session) {
        out.fail(1, "can't found db session");
        return 1;
    }
    out.set_status(0);
    TObject* payload = out.slot(1);
    if (auto failure = capture_failure([&] { work(session, args, payload); })) {
        out.set_status(1);
        out.set_string(session_error_text(session, *failure));
    }
    return 1;
}

}  // namespace dbi
