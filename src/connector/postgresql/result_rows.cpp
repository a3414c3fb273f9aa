/*
 * Finds the libpq result behind a PostgreSQL statement and which of its rows the record set's rows
 * are. It reaches the POCO implementation through the gate, then checks in turn that it is a
 * PostgreSQL statement, that it holds a tuples result, and that the column count matches. From the
 * executor's next-row position it works out where the record set's rows end in that result. Each
 * failed check leaves result null and puts the reason in problem.
 */
#include "connector/postgresql/postgresql.h"

#include <Poco/Data/PostgreSQL/PostgreSQLStatementImpl.h>

#include "connector/gate/poco_gate.h"
#include "connector/statement/record_set_columns.h"

using Poco::Data::PostgreSQL::PostgreSQLStatementImpl;

namespace dbi {

PostgresRows PostgresResultRows(const Poco::Data::Statement& stmt, std::size_t rows, std::size_t columns) {
    PostgresRows out;
    Poco::Data::StatementImpl::Ptr impl = gate::ImplOf(stmt);
    auto* pg = impl ? dynamic_cast<PostgreSQLStatementImpl*>(impl.get()) : nullptr;
    if (pg == nullptr) {
        out.problem = "the statement is not a PostgreSQL statement";
        return out;
    }
    const gate::PostgresExecution execution = gate::PostgresExecutionOf(*pg);
    const PGresult* result = execution.result;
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
    std::size_t end = execution.next_row;
    // Example: next_row 11 with a row fetched ahead gives end 10.
    if (execution.fetched_ahead && end > 0) --end;
    const std::size_t total = static_cast<std::size_t>(PQntuples(result));
    // The record set's rows sit just before end, so end must lie within the result and be at least
    // the record set's row count.
    if (end > total || end < rows) {
        out.problem = "the statement's result rows do not match its record set";
        return out;
    }
    out.result = result;
    // Example: end 10 and 4 rows give first 6, so record-set row 0 is result row 6.
    out.first = end - rows;
    return out;
}

}  // namespace dbi
