#include "connector/statement/native_run.h"

#include <cstdlib>
#include <cstring>

#include "connector/mysql/mysql.h"
#include "connector/odbc/odbc.h"
#include "connector/postgresql/postgresql.h"
#include "connector/sqlite/sqlite.h"

namespace dbi {
namespace {

// Off while the process environment has DBI_NATIVE_RUNS=0: the tests that
// compare both paths run the same scripts either way, also from one
// process that loaded the plug-in once.
bool native_runs_on() {
    const char* setting = std::getenv(kNativeRunsSwitch);
    return setting == nullptr || std::strcmp(setting, "0") != 0;
}

}  // namespace

std::optional<NativeRun> RunNatively(Poco::Data::Statement& stmt, const Connector& connector, BindingCheck check) {
    if (!native_runs_on()) return std::nullopt;
    switch (connector.backend) {
    case Backend::SQLite: return RunSqliteNatively(stmt, connector, check);
    case Backend::PostgreSQL: return RunPostgresNatively(stmt, connector, check);
    case Backend::MySQL: return RunMySqlNatively(stmt, connector, check);
    case Backend::ODBC: return RunOdbcNatively(stmt, connector, check);
    default: return std::nullopt;
    }
}

}  // namespace dbi
