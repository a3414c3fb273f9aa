// Tests compare what a connector's native run delivers with the data
// layer's reading of the same statement: this turns native runs off (or on
// again) for the scripts run after it, as DBI_NATIVE_RUNS=0 in the
// environment does; the plug-in reads it each time a host loads it
// (PKG_Init).  Tests that link the plug-in's objects call
// SetNativeRunsForTesting (connector/statement/native_run.h) instead.
#pragma once

#include <cstdlib>

namespace dbi::test {

inline void SetNativeRuns(bool on) {
    if (on) {
        unsetenv("DBI_NATIVE_RUNS");
    } else {
        setenv("DBI_NATIVE_RUNS", "0", 1);
    }
}

}  // namespace dbi::test
