#include "exec/bound_statement.h"

#include <Poco/Data/DataException.h>
#include <fmt/format.h>

#include "connector/connection/transaction_text.h"
#include "connector/statement/direct.h"
#include "connector/statement/execute.h"
#include "connector/statement/kept_statement.h"
#include "connector/statement/native_run.h"
#include "connector/statement/new_statement.h"
#include "connector/statement/replace_bindings.h"
#include "exec/statement_text.h"

namespace dbi {

BoundStatement::BoundStatement(ZContext* ctx, const SessionUse& use, std::string sql, int32_t count,
                               const TObject* args)
    : connector_(use.connector()), binder_(std::make_unique<MyBinder>(ctx, connector_)) {
    binder_->parse(count, args);
    namedMode_ = binder_->namedMode();
    StatementText text(use, std::move(sql), namedMode_);
    if (BeginsTransactionOnlyDirectly(connector_, text.sql())) {
        directSql_ = text.sql();
        return;
    }
    markers_ = text.markers();
    binder_->plan(markers_, count, args);
    types_ = binder_->parameterTypes();
    text.RefuseUnboundNames(connector_, !types_.empty());
    text.declareParameterTypes(use, types_);
    stmt_.emplace(text.NewStatement(use));
    binder_->attach(*stmt_);
}

bool BoundStatement::Rebind(ZContext* ctx, const SessionUse& use, int32_t count, const TObject* args) {
    if (!stmt_) return false;
    auto binder = std::make_unique<MyBinder>(ctx, connector_);
    binder->parse(count, args);
    // The same script text in the same mode gives the same final text, as
    // long as the values declare the same types (PostgreSQL's text names
    // them: an int4 marker cannot take a value beyond 32 bits).
    if (binder->namedMode() != namedMode_) return false;
    binder->plan(markers_, count, args);
    if (binder->parameterTypes() != types_) return false;
    // Where the connector allows, the new values go straight into the kept
    // statement, which gets its old ones back when they do not bind alike.
    switch (BindInPlace(*stmt_, connector_, [&](Poco::Data::Statement& kept) { binder->attach(kept); })) {
    case InPlace::Bound: binder_ = std::move(binder); return true;
    case InPlace::NotAlike: return false;
    case InPlace::NotHere: break;
    }
    // Elsewhere they are bound on a statement of their own first (nothing
    // is prepared before it runs, and it never runs), so that the kept
    // statement is untouched when they do not bind alike.
    Poco::Data::Statement scratch = NewStatement(use.data(), connector_);
    binder->attach(scratch);
    if (!ReplaceBindings(*stmt_, scratch, connector_)) return false;
    binder_ = std::move(binder);
    return true;
}

std::size_t BoundStatement::Execute() {
    if (!stmt_) return static_cast<std::size_t>(ExecuteDirectly(connector_, directSql_).affected);
    // Bindings and text stay as they were checked: a statement run again
    // skips the check (values bound again in place bind alike).
    nativeRows_.reset();
    ranNatively_ = false;
    const BindingCheck check = bindingsPassed_ ? BindingCheck::AlreadyPassed : BindingCheck::Run;
    if (std::optional<NativeRun> run = RunNatively(*stmt_, connector_, check)) {
        bindingsPassed_ = true;
        ranNatively_ = true;
        nativeRows_ = std::move(run->rows);
        return run->affected;
    }
    std::size_t count = 0;
    try {
        count = RunStatement(*stmt_, connector_, check);
    } catch (const Poco::Data::LimitException& shortOfRows) {
        if (!binder_->lowerLimit()) throw;
        // The data layer's text stays first, for callers that match it.
        throw Poco::Data::LimitException(fmt::format("{} @limitlower({}) asks for at least {} rows, and {} came",
                                                     shortOfRows.message(), *binder_->lowerLimit(),
                                                     *binder_->lowerLimit(), stmt_->rowsExtracted()),
                                         shortOfRows.code());
    }
    bindingsPassed_ = true;
    return count;
}

void BoundStatement::ReleaseRows() {
    if (nativeRows_) {
        nativeRows_.reset();
        return;
    }
    if (stmt_) dbi::ReleaseRows(*stmt_, connector_);
}

}  // namespace dbi
