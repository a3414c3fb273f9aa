#include "connector/statement/list_batch.h"

#include <string>

#include "connector/gate/poco_gate.h"
#include "connector/mysql/mysql.h"
#include "connector/postgresql/postgresql.h"
#include "connector/values/sql_keywords.h"

namespace dbi {
namespace {

// Statements that write rows and are run again for every row of a list
// without anything else changing: other statements (a procedure's CALL, a
// SET, DDL) keep the data layer's run, which is what they were written
// against.
bool writes_rows(const std::string& sql) {
    const std::string word = FirstKeyword(sql);
    return word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE";
}

}  // namespace

ListBatchRun RunListBatch(Poco::Data::Statement& stmt, const Connector& connector) {
    if (connector.backend != Backend::PostgreSQL && connector.backend != Backend::MySQL) return {};
    Poco::Data::StatementImpl& impl = *gate::ImplOf(stmt);
    Poco::Data::AbstractBindingVec& bindings = gate::BindingsOf(impl);
    // A single row gains nothing; a bulk binding already goes in one piece.
    if (bindings.empty() || bindings.front()->isBulk() || bindings.front()->numOfRowsHandled() <= 1) return {};
    const std::string sql = stmt.toString();
    if (!writes_rows(sql)) return {};
    if (connector.backend == Backend::MySQL) return RunMySqlListArray(connector.mysql(), sql, bindings);
    PostgresHandle* handle = connector.postgres();
    if (handle == nullptr) return {};
    return RunPostgresListPipeline(*handle, sql, bindings);
}

}  // namespace dbi
