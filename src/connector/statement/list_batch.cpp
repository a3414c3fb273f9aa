#include "connector/statement/list_batch.h"

#include "connector/gate/poco_gate.h"
#include "connector/mysql/mysql.h"
#include "connector/postgresql/postgresql.h"

namespace dbi {

ListBatchRun RunListBatch(Poco::Data::Statement& stmt, const Connector& connector) {
    if (connector.backend != Backend::PostgreSQL && connector.backend != Backend::MySQL) return {};
    Poco::Data::StatementImpl& impl = *gate::ImplOf(stmt);
    Poco::Data::AbstractBindingVec& bindings = gate::BindingsOf(impl);
    // A single row gains nothing; a bulk binding already goes in one piece.
    if (bindings.empty() || bindings.front()->isBulk() || bindings.front()->numOfRowsHandled() <= 1) return {};
    if (connector.backend == Backend::MySQL) return RunMySqlListArray(connector.mysql(), stmt.toString(), bindings);
    PostgresHandle* handle = connector.postgres();
    if (handle == nullptr) return {};
    return RunPostgresListPipeline(*handle, stmt.toString(), bindings);
}

}  // namespace dbi
