// dbi_session, dbi_pool and dbi_pool_session: opening sessions and pools.
#include <Poco/Data/DataException.h>
#include <Poco/Data/SessionPool.h>
#include <fmt/format.h>

#include "connector/connection/error_text.h"
#include "connector/connection/session_setup.h"
#include "connector/connection/url_rules.h"
#include "plugin/functions.h"
#include "plugin/guard.h"
#include "plugin/host_api.h"
#include "plugin/result_table.h"
#include "plugin/text.h"
#include "session/config.h"
#include "session/connect.h"
#include "session/open_session.h"
#include "session/pool_return.h"
#include "session/registry.h"
#include "session/secrets.h"
#include "session/session_connector.h"
#include "session/session_handle.h"

namespace dbi {
namespace {

// Sessions without the property or feature keep their own behaviour.
void set_max_field_size(Poco::Data::Session& session, uint64_t size) {
    try {
        session.setProperty("maxFieldSize", size);
    } catch (const Poco::Data::NotSupportedException&) {
    }
}

// The connection set up for the script; not shared yet, so no other use
// can run on it.
void set_up(const SessionPtr& session) { SetUpConnection(*session->session, connector_of(session)); }

// Registers the session and hands the script a handle that names it.
void deliver_session(ResultTable& out, SessionPtr session) {
    const std::string name = register_session(std::move(session));
    ZAny* handle = Zorn_NewAny(out.context(), kSessionTypeName, nullptr, nullptr);
    auto* payload = handle != nullptr ? static_cast<TDbiSession*>(Zorn_GetDataFromAny(handle)) : nullptr;
    if (payload == nullptr) {
        // Without a handle nothing could ever close the session.
        unregister_session(name);
        out.fail(-1, "can't create dbisession handle");
        return;
    }
    payload->name = name;
    out.set_status(0);
    out.set_handle(handle);
}

// The database name or URL a script passed, up to its first NUL.
std::string argument_text(const TObject* value) { return host_text(value).c_str(); }

}  // namespace

int32_t dbi_session(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    Args args(argv, count);
    if (!args.is_string(0)) return 0;
    const std::string name = argument_text(args.at(0));

    ResultTable out(ctx, result);
    std::string target = name;
    auto failure = capture_failure([&] {
        uint64_t size = DEFAULT_MAX_FIELD_SIZE;
        std::string configured = config_url(name);
        if (!configured.empty()) {
            target = std::move(configured);
            size = config_max_field_size(name);
        }
        SessionPtr session = open_session(target);
        if (!session || !session->session) {
            std::string message = unopenable_url_message(target);
            // A bare name is a dbi.ini name the file does not know.
            if (target == name && name.find(':') == std::string::npos)
                message += ": it is no URL, and " + config_searched_for(name);
            out.fail(-1, message);
            return;
        }
        set_max_field_size(*session->session, size);
        set_up(session);
        deliver_session(out, std::move(session));
    });
    if (failure) {
        std::string message = ReadableConnectErrorText(target, mask_url_in(failure->message, target));
        if (failure->data_access && RulesOfUrl(target).messages_in_utf8) message = utf8_to_local(message);
        out.fail(failure->status, message);
    }
    return 1;
}

int32_t dbi_pool(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    Args args(argv, count);
    if (!args.is_string(0) || !args.is_string(1)) return 0;
    if (!args.optional_number(2) || !args.optional_number(3) || !args.optional_number(4)) return 0;
    const std::string name = argument_text(args.at(0));
    const std::string url = argument_text(args.at(1));
    const int32_t min_sessions = args.int_or(2, 1);
    const int32_t max_sessions = args.int_or(3, 32);
    const int32_t idle_seconds = args.int_or(4, 60);

    ResultTable out(ctx, result);
    auto failure = capture_failure([&] {
        Poco::Data::SessionPool* pool =
            veltsql::CreateSessionPoolPtr(name, pool_url(url), min_sessions, max_sessions, idle_seconds);
        if (pool != nullptr) NotePool(name, url);
        out.set_status(0);
        out.set_flag(pool != nullptr);
    });
    if (failure) out.fail(failure->status, ReadableConnectErrorText(url, mask_url_in(failure->message, url)));
    return 1;
}

int32_t dbi_pool_session(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    Args args(argv, count);
    if (!args.is_string(0)) return 0;
    const std::string pool = argument_text(args.at(0));

    ResultTable out(ctx, result);
    auto failure = capture_failure([&] {
        SessionPtr session;
        try {
            session = adopt_session(TakeFromPool(pool));
        } catch (const Poco::Data::SessionPoolExhaustedException&) {
            out.fail(-1, "Session Pool Exhausted.");
            return;
        }
        if (!session || !session->session) {
            out.fail(-1, fmt::format("can't create dbi session for {}", pool));
            return;
        }
        // Pool sessions never take a size from dbi.ini.
        set_max_field_size(*session->session, DEFAULT_MAX_FIELD_SIZE);
        // Before the settings to restore are read: the pool gets the session
        // back as the set-up left it.
        set_up(session);
        ReturnToPoolAsTaken(*session);
        deliver_session(out, std::move(session));
    });
    if (failure) out.fail(failure->status, ReadableConnectErrorText(std::string(), failure->message));
    return 1;
}

}  // namespace dbi
