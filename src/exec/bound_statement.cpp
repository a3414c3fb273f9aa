#include "exec/bound_statement.h"

#include "connector/statement/direct.h"
#include "connector/statement/execute.h"
#include "connector/connection/transaction_text.h"
#include "exec/statement_text.h"

namespace dbi {

BoundStatement::BoundStatement(ZContext* ctx, const SessionUse& use, std::string sql, int32_t count,
                               const TObject* args)
    : connector_(use.connector()), binder_(ctx, connector_) {
    binder_.parse(count, args);
    StatementText text(use, std::move(sql), binder_.namedMode());
    if (BeginsTransactionOnlyDirectly(connector_, text.sql())) {
        directSql_ = text.sql();
        return;
    }
    binder_.plan(text.markers(), count, args);
    text.declareParameterTypes(use, binder_.parameterTypes());
    stmt_.emplace(text.NewStatement(use));
    binder_.attach(*stmt_);
}

std::size_t BoundStatement::Execute() {
    if (!stmt_) return static_cast<std::size_t>(ExecuteDirectly(connector_, directSql_).affected);
    // Bindings and text stay as they were checked: a statement run again
    // skips the check.
    const std::size_t count = RunStatement(*stmt_, connector_,
                                           bindingsPassed_ ? BindingCheck::AlreadyPassed : BindingCheck::Run);
    bindingsPassed_ = true;
    return count;
}

}  // namespace dbi
