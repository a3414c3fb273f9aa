#include "connector/statement/native_run.h"

#include "connector/mysql/mysql.h"

namespace dbi {

std::optional<NativeRun> RunNatively(Poco::Data::Statement& stmt, const Connector& connector, BindingCheck check) {
    if (connector.backend == Backend::MySQL) return RunMySqlNatively(stmt, connector, check);
    // Other connectors run every statement through the data layer.
    return std::nullopt;
}

}  // namespace dbi
