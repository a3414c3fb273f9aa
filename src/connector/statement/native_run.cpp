#include "connector/statement/native_run.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "connector/sqlite/sqlite.h"

namespace dbi {
namespace {

// Off when the process starts with DBI_NATIVE_RUNS=0: the tests that
// compare both paths run the same scripts either way.
bool on_at_start() {
    const char* setting = std::getenv("DBI_NATIVE_RUNS");
    return setting == nullptr || std::strcmp(setting, "0") != 0;
}

std::atomic<bool> g_nativeRuns{on_at_start()};

}  // namespace

void SetNativeRunsForTesting(bool on) { g_nativeRuns.store(on, std::memory_order_relaxed); }

std::optional<NativeRun> RunNatively(Poco::Data::Statement& stmt, const Connector& connector, BindingCheck check) {
    if (!g_nativeRuns.load(std::memory_order_relaxed)) return std::nullopt;
    switch (connector.backend) {
    case Backend::SQLite: return RunSqliteNatively(stmt, connector, check);
    default: return std::nullopt;
    }
}

}  // namespace dbi
