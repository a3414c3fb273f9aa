// Tests compare what a connector's native run delivers with the data
// layer's reading of the same statement: this turns native runs off (or on
// again) for the whole process, as DBI_NATIVE_RUNS=0 in its environment does.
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
