// dbi_check and dbi_close: is a session still usable, and dropping one.
#include <algorithm>

#include <Poco/Exception.h>
#include <fmt/format.h>

#include "connector/connection/liveness.h"
#include "plugin/functions.h"
#include "plugin/guard.h"
#include "plugin/host_api.h"
#include "plugin/result_table.h"
#include "session/registry.h"
#include "session/session_error.h"
#include "session/session_handle.h"
#include "session/session_use.h"

namespace dbi {
namespace {

// Seconds a liveness check may wait: the session's connection time-out
// where it has one (some ODBC drivers cannot tell it), else its login
// time-out.
int check_time_limit(Poco::Data::Session& data) {
    std::size_t seconds = 0;
    try {
        seconds = data.getConnectionTimeout();
    } catch (const Poco::Exception&) {
    }
    if (seconds == 0) seconds = data.getLoginTimeout();
    return static_cast<int>(std::min<std::size_t>(seconds, 3600));
}

}  // namespace

int32_t dbi_check(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    Args args(argv, count);
    if (!args.is_handle(0)) return 0;

    ResultTable out(ctx, result);
    SessionPtr session;
    auto failure = capture_failure([&] {
        session = find_session(args.at(0));
        if (!session || !session->session) {
            const char* text = Zorn_AsString(args.at(0));
            out.fail(-1, fmt::format("can't found session {}", text != nullptr ? text : ""));
            return;
        }
        const SessionUse use(session);
        Poco::Data::Session& data = use.data();
        const bool usable =
            data.isGood() && data.isConnected() && ConnectionAlive(use.connector(), check_time_limit(data));
        out.set_status(0);
        out.set_flag(usable);
    });
    if (failure) out.fail(failure->status, session_error_text(session, *failure));
    return 1;
}

int32_t dbi_close(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    Args args(argv, count);
    if (!args.is_handle(0)) return 0;
    TDbiSession* payload = session_payload(args.at(0));
    if (payload == nullptr) return 1;
    try {
        const bool erased = close_session(*payload);
        Zorn_SetInt(ctx, result, erased ? 1 : 0);
    } catch (...) {
        // The registry lock could not be taken: nothing was changed.
    }
    return 1;
}

}  // namespace dbi
