#include "connector/postgresql/result_rows.h"

#include <Poco/Data/PostgreSQL/PostgreSQLStatementImpl.h>
#include <Poco/Data/PostgreSQL/StatementExecutor.h>

#include "connector/private_member.h"
#include "connector/poco_gate.h"
#include "connector/record_set_columns.h"

namespace dbi::detail {

// The statement's executor, the executor's next row to fetch and whether
// the statement has already fetched one row past the slice are private
// members.
struct PgExecutorTag {};
struct PgNextRowTag {};
struct PgPrefetchedTag {};
auto member_of(PgExecutorTag);
auto member_of(PgNextRowTag);
auto member_of(PgPrefetchedTag);
template struct ExposeMember<PgExecutorTag, &Poco::Data::PostgreSQL::PostgreSQLStatementImpl::_statementExecutor>;
template struct ExposeMember<PgNextRowTag, &Poco::Data::PostgreSQL::StatementExecutor::_currentRow>;
template struct ExposeMember<PgPrefetchedTag, &Poco::Data::PostgreSQL::PostgreSQLStatementImpl::_hasNext>;

}  // namespace dbi::detail

namespace {

using Poco::Data::PostgreSQL::PostgreSQLStatementImpl;
using Poco::Data::PostgreSQL::StatementExecutor;
using dbi::detail::PgExecutorTag;
using dbi::detail::PgNextRowTag;
using dbi::detail::PgPrefetchedTag;

// PostgreSQLStatementImpl::NEXT_TRUE: hasNext() fetched the row after the
// last one extracted (a limit stopped the extraction and then asked for more).
constexpr int kNextFetched = 1;

}  // namespace

namespace dbi {

PostgresRows PostgresResultRows(const Poco::Data::Statement& stmt, std::size_t rows, std::size_t columns) {
    PostgresRows out;
    Poco::Data::StatementImpl::Ptr impl = gate::impl_of(stmt);
    auto* pg = impl ? dynamic_cast<PostgreSQLStatementImpl*>(impl.get()) : nullptr;
    if (pg == nullptr) {
        out.problem = "the statement is not a PostgreSQL statement";
        return out;
    }
    StatementExecutor& executor = pg->*member_of(PgExecutorTag{});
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
    std::size_t end = executor.*member_of(PgNextRowTag{});
    if (static_cast<int>(pg->*member_of(PgPrefetchedTag{})) == kNextFetched && end > 0) --end;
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
