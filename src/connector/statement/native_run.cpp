#include "connector/statement/native_run.h"

#include "connector/postgresql/postgresql.h"

namespace dbi {

std::optional<NativeRun> RunNatively(Poco::Data::Statement& stmt, const Connector& connector, BindingCheck check) {
    if (connector.backend == Backend::PostgreSQL) return RunPostgresNatively(stmt, connector, check);
    return std::nullopt;
}

}  // namespace dbi
