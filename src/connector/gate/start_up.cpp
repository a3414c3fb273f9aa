/*
 * Runs both start-up repairs before combining results, so one failing never skips the other.
 */
#include "connector/gate/start_up.h"

#include "connector/odbc/odbc.h"
#include "connector/sqlite/sqlite.h"

namespace dbi {

bool PrepareConnectors() noexcept {
    const bool sqlite = WidenSqliteIntegerTypes();
    const bool odbc = GiveNativeSqlTextRoom();
    return sqlite && odbc;
}

}  // namespace dbi
