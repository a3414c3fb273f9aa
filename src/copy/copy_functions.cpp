// dbi_copy(session, table, data, @option...), dbi_copy_raw(reference,
// table, data) and dbi_copy_async(session, table, data, @option...).
//
// The data is read into plain values here, on the script's thread, before
// anything else: a background copy never touches the script's table, and
// malformed data is refused before a row is written.
#include <future>
#include <memory>
#include <string>

#include <Poco/Data/DataException.h>

#include "bind/annotation.h"
#include "bind/arg_value.h"
#include "copy/run_copy.h"
#include "exec/wait_registry.h"
#include "exec/worker_pool.h"
#include "plugin/functions.h"
#include "plugin/guard.h"
#include "plugin/host_api.h"
#include "plugin/result_table.h"
#include "plugin/text.h"
#include "session/registry.h"
#include "session/session_use.h"

namespace dbi {
namespace {

// @merge(n), @create_table(n) (the last integer wins), @date("c", ...);
// other arguments and names are passed over.
CopyContext ParseCopyOptions(ZContext* ctx, const Args& args) {
    CopyContext context;
    const ParsedArguments parsed = ParseAnnotations(args.count() - 3, args.at(3));
    for (const auto& spec : parsed.specs) {
        if (!spec) continue;
        const std::vector<ArgValue> values = EvaluateArguments(ctx, spec->args, spec->frameBase);
        for (const ArgValue& value : values) {
            if (spec->name == "@merge" || spec->name == "@create_table") {
                if (const auto* n = std::get_if<int32_t>(&value))
                    (spec->name == "@merge" ? context.merge : context.create_table) = *n != 0;
            } else if (spec->name == "@date") {
                if (const auto* text = std::get_if<std::string>(&value)) context.date_columns.insert(*text);
            }
        }
    }
    return context;
}

bool Accepted(const Args& args) { return args.count() >= 3 && args.is_string(1) && args.is_table(2); }

void Deliver(ResultTable& out, const CopyResult& result) {
    if (result.status != 0) {
        out.fail(result.status, result.message);
        return;
    }
    out.set_status(0);
    Zorn_SetInt64(out.context(), out.slot(1), result.count);
}

void CopyNow(ZContext* ctx, const Args& args, const SessionPtr& session, bool options, ResultTable& out) {
    CopyResult result;
    CopyContext context;
    CopyData data;
    auto failure = capture_failure([&] {
        if (options) context = ParseCopyOptions(ctx, args);
        data = SnapshotCopyData(args.at(2));
    });
    if (failure) RecordCopyFailure(*failure, result);
    else RunCopy(session, host_text(args.at(1)), data, context, result);
    Deliver(out, result);
}

// What the background copy works on: its own copy of everything.
struct CopyJob {
    std::shared_ptr<CopyWait::Args> args = std::make_shared<CopyWait::Args>();
    std::promise<int32_t> done;
    std::string table;
    CopyData data;
    CopyContext context;
};

// The copy on `session`, or "can't found db session" when there is none.
int32_t CopyOrRefuse(ZContext* ctx, const Args& args, const SessionPtr& session, bool readOptions,
                     TObject* result) {
    ResultTable out(ctx, result);
    if (!session) {
        out.fail(1, "can't found db session");
        return 1;
    }
    CopyNow(ctx, args, session, readOptions, out);
    return 1;
}

}  // namespace

int32_t dbi_copy(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    Args args(argv, count);
    if (!args.is_handle(0) || !Accepted(args)) return 0;
    return CopyOrRefuse(ctx, args, find_session(args.at(0)), true, result);
}

int32_t dbi_copy_raw(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    Args args(argv, count);
    if (!args.has(0) || args.at(0)->type != ZT_RAWREF || !Accepted(args)) return 0;
    // The payload is the address of a session reference: a counted copy of
    // it keeps the session for the copy.
    const auto* reference = static_cast<const SessionPtr*>(args.at(0)->v.p);
    return CopyOrRefuse(ctx, args, reference != nullptr ? *reference : nullptr, false, result);
}

int32_t dbi_copy_async(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    Args args(argv, count);
    if (!args.is_handle(0) || !Accepted(args)) return 0;
    ResultTable out(ctx, result);
    const SessionPtr session = find_session(args.at(0));
    if (!session) {
        out.fail(1, "can't found db session");
        return 1;
    }
    auto job = std::make_shared<CopyJob>();
    auto failure = capture_failure([&] {
        job->context = ParseCopyOptions(ctx, args);
        job->data = SnapshotCopyData(args.at(2));
        job->table = host_text(args.at(1));
        job->args->done = job->done.get_future().share();
        auto entry = std::make_shared<std::variant<StmtWait, CopyWait>>(CopyWait{job->args});
        const std::string name = RegisterWait("copy", entry, [&] {
            SubmitSessionTask(session, [job](SessionUse* use, std::exception_ptr error) {
                CopyResult& outcome = job->args->result;
                if (use != nullptr) {
                    RunCopy(*use, job->table, job->data, job->context, outcome);
                } else if (error) {
                    RecordCopyFailure(*capture_failure([&] { std::rethrow_exception(error); }), outcome);
                } else {
                    RecordCopyFailure(Failure{-1, "the copy could not take its session into use", false}, outcome);
                }
                job->done.set_value(1);
            });
        });
        out.set_status(0);
        out.set_string(name);
    });
    if (failure) out.fail(failure->status, failure->message);
    return 1;
}

}  // namespace dbi
