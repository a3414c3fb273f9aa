// dbi_stmt, dbi_stmt_exec, dbi_stmt_done, dbi_stmt_close: a statement
// prepared once and run any number of times by name.
//
// dbi_stmt prepares through the same steps as dbi_exec (BoundStatement):
// `?` and `:name` markers are rewritten for the connector, the statement
// is made once and reused by every execution, so the server prepares it
// once where the connector prepares at all.  dbi_stmt_exec with further
// arguments binds them afresh in place of dbi_stmt's: into the statement
// it has when they bind alike (same kinds of values), so nothing is
// prepared again, else into a new statement; without them it runs with
// dbi_stmt's values.  An execution that failed leaves the
// statement ready to run again; one that reached its last slice under
// `@limit` starts over.  Only the current data set is delivered, no
// listener runs and output parameters are not written back.
#include <memory>
#include <string>

#include "exec/prepared.h"
#include "exec/result_delivery.h"
#include "plugin/functions.h"
#include "plugin/guard.h"
#include "plugin/host_api.h"
#include "plugin/result_table.h"
#include "plugin/text.h"
#include "session/registry.h"
#include "session/session_error.h"
#include "session/session_use.h"

namespace dbi {
namespace {

constexpr const char* kNoSession = "can't found db session";

// A new statement of sql with the arguments, and its targets' frames.
void Bind(ZContext* ctx, const SessionUse& use, PreparedStmt& prepared, std::string sql, int32_t count,
          const TObject* args) {
    auto bound = std::make_unique<BoundStatement>(ctx, use, std::move(sql), count, args);
    prepared.frames = TargetFrames(ctx, bound->binder().targets());
    prepared.bound = std::move(bound);
}

// The statement functions that take a name: rejects a missing or
// non-string [0]; an unknown name gives [1, "can't found db session"];
// work's failure gives [code or -1, message].
template <class Work>
int32_t OnPrepared(ZContext* ctx, TObject* argv, int32_t count, TObject* result, Work&& work) {
    Args args(argv, count);
    if (!args.is_string(0)) return 0;
    ResultTable out(ctx, result);
    const PreparedPtr prepared = FindPrepared(host_text(args.at(0)));
    if (!prepared) {
        out.fail(1, kNoSession);
        return 1;
    }
    out.set_status(0);
    if (auto failure = capture_failure([&] { work(*prepared, args, out); }))
        out.fail(failure->status, session_error_text(prepared->session, *failure));
    return 1;
}

}  // namespace

int32_t dbi_stmt(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    Args args(argv, count);
    if (count < 2 || !args.is_handle(0) || !args.is_string(1)) return 0;
    ResultTable out(ctx, result);
    SessionPtr session = find_session(args.at(0));
    if (!session || !session->session) {
        out.fail(1, kNoSession);
        return 1;
    }
    auto prepared = std::make_shared<PreparedStmt>(session);
    prepared->sql = host_text(args.at(1));
    if (auto failure = capture_failure([&] {
            SessionUse use(session);
            Bind(ctx, use, *prepared, prepared->sql, count - 2, args.at(2));
        })) {
        out.fail(failure->status, session_error_text(session, *failure));
        return 1;
    }
    const std::string name = RegisterPrepared(std::move(prepared));
    out.set_status(0);
    out.set_string(name);
    return 1;
}

int32_t dbi_stmt_exec(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    return OnPrepared(ctx, argv, count, result, [&](PreparedStmt& prepared, const Args& args, ResultTable& out) {
        SessionUse use(prepared.session);
        if (args.count() > 1) {
            if (prepared.bound->Rebind(ctx, use, args.count() - 1, args.at(1)))
                prepared.frames = TargetFrames(ctx, prepared.bound->binder().targets());
            else
                Bind(ctx, use, prepared, prepared.sql, args.count() - 1, args.at(1));
        }
        prepared.frames.Check(ctx);
        BoundStatement& bound = *prepared.bound;
        const std::size_t affected = bound.Execute();
        DeliverCurrentDataSet(ctx, bound, affected, out.slot(1));
        // Rows read natively are whole and delivered: nothing is left to
        // page through, so they need not stay until the next call.
        if (bound.nativeRows() != nullptr) bound.ReleaseRows();
    });
}

int32_t dbi_stmt_done(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    return OnPrepared(ctx, argv, count, result, [&](PreparedStmt& prepared, const Args&, ResultTable& out) {
        SessionUse use(prepared.session);
        out.set_flag(prepared.bound->done());
    });
}

int32_t dbi_stmt_close(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    Args args(argv, count);
    if (!args.is_string(0)) return 0;
    RemovePrepared(host_text(args.at(0)));
    Zorn_SetInt(ctx, result, 1);
    return 1;
}

}  // namespace dbi
