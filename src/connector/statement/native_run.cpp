#include "connector/statement/native_run.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "connector/mysql/mysql.h"
#include "connector/odbc/odbc.h"
#include "connector/postgresql/postgresql.h"
#include "connector/sqlite/sqlite.h"

namespace dbi {
namespace {

// Read when the plug-in is loaded, not per statement: looking the
// variable up in the environment costs about as much as binding a value.
std::atomic<bool> nativeRunsOn{true};

}  // namespace

void ReadNativeRunsSwitch() {
    const char* setting = std::getenv(kNativeRunsSwitch);
    SetNativeRunsForTesting(setting == nullptr || std::strcmp(setting, "0") != 0);
}

void SetNativeRunsForTesting(bool on) { nativeRunsOn.store(on, std::memory_order_relaxed); }

std::optional<NativeRun> RunNatively(Poco::Data::Statement& stmt, const Connector& connector, BindingCheck check) {
    if (!nativeRunsOn.load(std::memory_order_relaxed)) return std::nullopt;
    switch (connector.backend) {
    case Backend::SQLite: return RunSqliteNatively(stmt, connector, check);
    case Backend::PostgreSQL: return RunPostgresNatively(stmt, connector, check);
    case Backend::MySQL: return RunMySqlNatively(stmt, connector, check);
    case Backend::ODBC: return RunOdbcNatively(stmt, connector, check);
    default: return std::nullopt;
    }
}

}  // namespace dbi
