#include "exec/exec.h"

#include <memory>
#include <string>

#include <Poco/Data/DataException.h>
#include <fmt/format.h>

#include "connector/connection/open_transaction.h"
#include "connector/statement/kept_statement.h"
#include "exec/bound_statement.h"
#include "exec/execution_call.h"
#include "exec/listeners.h"
#include "exec/result_delivery.h"
#include "exec/statement_cache.h"
#include "plugin/functions.h"
#include "plugin/text.h"
#include "session/session_use.h"

namespace dbi {
namespace {

// Inside a transaction a statement kept from an earlier call cannot be made
// again and run once more unseen: PostgreSQL has already aborted the
// transaction, and what ran before in it may have read the old table.
constexpr const char* kChangedInTransaction =
    "the table changed under a cached statement, so the transaction must be rolled back: roll it back and run it "
    "again ({})";

// The statement for this call: a kept one with the new values bound into
// it, else a new one (kept when it may be).
class CallStatement {
public:
    CallStatement(ZContext* ctx, const SessionUse& use, std::string sql, int32_t count, const TObject* args)
        : ctx_(ctx), use_(use), cache_(ExecStatementCache::Of(use)), sql_(std::move(sql)), count_(count),
          args_(args) {
        bound_ = cache_.Rebound(ctx, use, sql_, count, args);
        reused_ = bound_ != nullptr;
        if (!bound_) MakeNew();
    }
    CallStatement(const CallStatement&) = delete;
    CallStatement& operator=(const CallStatement&) = delete;

    // The rows a kept statement read go once they are delivered (or the
    // call failed): they would stay in memory until its next call.
    ~CallStatement() {
        if (bound_ != nullptr && kept_) {
            try {
                bound_->ReleaseRows();
            } catch (...) {
            }
        }
    }

    // Runs the statement.  One kept from an earlier call that the server
    // or the library no longer accepts, because a table under it changed,
    // is dropped; outside a transaction the text is made again and run
    // once more, inside one the failure says to roll back.
    std::size_t Execute() {
        if (!reused_) return RunFresh();
        try {
            return Run();
        } catch (const Poco::Exception& error) {
            if (!IsStaleCachedStatement(use_.connector(), error)) throw;
            cache_.Drop(bound_);
            bound_ = nullptr;
            if (InTransaction(use_.connector(), use_.data()))
                throw Poco::Data::DataException(fmt::format(kChangedInTransaction, error.message()), error.code());
        }
        reused_ = false;
        MakeNew();
        return RunFresh();
    }

    BoundStatement& bound() { return *bound_; }

private:
    void MakeNew() {
        auto made = std::make_unique<BoundStatement>(ctx_, use_, sql_, count_, args_);
        kept_ = Keepable(*made);
        if (kept_) {
            bound_ = cache_.Keep(sql_, std::move(made));
        } else {
            owned_ = std::move(made);
            bound_ = owned_.get();
        }
    }

    // A statement made for this call whose first run failed is not kept:
    // it may never have been prepared, and the data layer cannot run it
    // again with values bound into it later.
    std::size_t RunFresh() {
        try {
            return Run();
        } catch (...) {
            if (kept_) {
                cache_.Drop(bound_);
                bound_ = nullptr;
            }
            throw;
        }
    }

    std::size_t Run() {
        const std::size_t affected = bound_->Execute();
        if (reused_ && bound_->nativeRows() == nullptr) RefuseChangedColumns(bound_->statement());
        return affected;
    }

    ZContext* ctx_;
    const SessionUse& use_;
    ExecStatementCache& cache_;
    const std::string sql_;
    const int32_t count_;
    const TObject* args_;
    BoundStatement* bound_ = nullptr;
    std::unique_ptr<BoundStatement> owned_;  // a statement not kept
    bool reused_ = false;
    bool kept_ = true;
};

}  // namespace

void ExecuteStatement(ZContext* ctx, const SessionPtr& session, const TObject* sqlArg, int32_t count,
                      const TObject* args, TObject* slot) {
    SessionUse use(session);
    CallStatement call(ctx, use, host_text(sqlArg), count, args);
    const std::size_t affected = call.Execute();
    DeliverResults(ctx, call.bound(), affected, slot);
    call.bound().binder().writeBack();
}

int32_t dbi_exec(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    return ExecutionCall(ctx, argv, count, result, [&](const SessionPtr& session, const Args& args, TObject* payload) {
        // The hook carries what the before-listener returned to the after-listener.
        ListenerHook hook;
        RunListener(ctx, ListenerKind::BeforeExecute, args.at(0), args.at(1), hook.get());
        ExecuteStatement(ctx, session, args.at(1), args.count() - 2, args.at(2), payload);
        RunListener(ctx, ListenerKind::AfterExecute, args.at(0), args.at(1), hook.get());
    });
}

}  // namespace dbi
