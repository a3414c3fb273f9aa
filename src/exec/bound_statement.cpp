#include "exec/bound_statement.h"

#include <Poco/Data/DataException.h>
#include <fmt/format.h>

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
    const ParameterTypes types = binder_.parameterTypes();
    text.RefuseUnboundNames(connector_, !types.empty());
    text.declareParameterTypes(use, types);
    stmt_.emplace(text.NewStatement(use));
    binder_.attach(*stmt_);
}

std::size_t BoundStatement::Execute() {
    if (!stmt_) return static_cast<std::size_t>(ExecuteDirectly(connector_, directSql_).affected);
    // Bindings and text stay as they were checked: a statement run again
    // skips the check.
    std::size_t count = 0;
    try {
        count = RunStatement(*stmt_, connector_, bindingsPassed_ ? BindingCheck::AlreadyPassed : BindingCheck::Run);
    } catch (const Poco::Data::LimitException& shortOfRows) {
        if (!binder_.lowerLimit()) throw;
        // The data layer's text stays first, for callers that match it.
        throw Poco::Data::LimitException(fmt::format("{} @limitlower({}) asks for at least {} rows, and {} came",
                                                     shortOfRows.message(), *binder_.lowerLimit(),
                                                     *binder_.lowerLimit(), stmt_->rowsExtracted()),
                                         shortOfRows.code());
    }
    bindingsPassed_ = true;
    return count;
}

}  // namespace dbi
