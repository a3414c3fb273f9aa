#include "connector/statement/native_run.h"

#include "connector/odbc/odbc.h"

namespace dbi {

std::optional<NativeRun> RunNatively(Poco::Data::Statement& stmt, const Connector& connector, BindingCheck check) {
    switch (connector.backend) {
    case Backend::ODBC: return RunOdbcNatively(stmt, connector, check);
    default: return std::nullopt;
    }
}

}  // namespace dbi
