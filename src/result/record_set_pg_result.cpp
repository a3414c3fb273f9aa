#include "result/record_set_pg_result.h"

#include <Poco/Data/PostgreSQL/PostgreSQLStatementImpl.h>
#include <Poco/Data/PostgreSQL/StatementExecutor.h>

#include "result/record_set_parts.h"

namespace {

using Poco::Data::PostgreSQL::PostgreSQLStatementImpl;
using Poco::Data::PostgreSQL::StatementExecutor;

// The statement's executor, the executor's next row to fetch and whether
// the statement has already fetched one row past the slice are private
// members.  An explicit instantiation may name them, and the friend
// function hands out the pointers to members.
template <class Tag, auto Member>
struct ExposeMember {
    friend auto member_of(Tag) { return Member; }
};
struct ExecutorTag {};
struct NextRowTag {};
struct PrefetchedTag {};
auto member_of(ExecutorTag);
auto member_of(NextRowTag);
auto member_of(PrefetchedTag);
template struct ExposeMember<ExecutorTag, &PostgreSQLStatementImpl::_statementExecutor>;
template struct ExposeMember<NextRowTag, &StatementExecutor::_currentRow>;
template struct ExposeMember<PrefetchedTag, &PostgreSQLStatementImpl::_hasNext>;

// PostgreSQLStatementImpl::NEXT_TRUE: hasNext() fetched the row after the
// last one extracted (a limit stopped the extraction and then asked for more).
constexpr int kNextFetched = 1;

}  // namespace

namespace dbi {

PostgresRows PostgresResultRows(const Poco::Data::Statement& stmt, std::size_t rows, std::size_t columns) {
    PostgresRows out;
    Poco::Data::StatementImpl::Ptr impl = StatementAccess::impl_of(stmt);
    auto* pg = impl ? dynamic_cast<PostgreSQLStatementImpl*>(impl.get()) : nullptr;
    if (pg == nullptr) {
        out.problem = "the statement is not a PostgreSQL statement";
        return out;
    }
    StatementExecutor& executor = pg->*member_of(ExecutorTag{});
    const PGresult* result =
        executor.state() == StatementExecutor::STMT_EXECUTED ? static_cast<PGresult*>(executor) : nullptr;
    if (result == nullptr || PQresultStatus(result) != PGRES_TUPLES_OK) {
        out.problem = "the statement holds no executed result";
        return out;
    }
    if (static_cast<std::size_t>(PQnfields(result)) != columns) {
        out.problem = "the statement's result has another number of columns than its record set";
        return out;
    }
    // The record set holds the rows up to the executor's next row, less the
    // one fetched ahead when the extraction stopped at a limit.
    std::size_t end = executor.*member_of(NextRowTag{});
    if (static_cast<int>(pg->*member_of(PrefetchedTag{})) == kNextFetched && end > 0) --end;
    const std::size_t total = static_cast<std::size_t>(PQntuples(result));
    if (end > total || end < rows) {
        out.problem = "the statement's result rows do not match its record set";
        return out;
    }
    out.result = result;
    out.first = end - rows;
    return out;
}

}  // namespace dbi
