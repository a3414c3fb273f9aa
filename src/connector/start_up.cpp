/*
 * Runs both connectors' start-up preparations, even when the first fails, and succeeds only when
 * both did.
 */
#include "connector/start_up.h"

#include "connector/odbc/native_sql_room.h"
#include "connector/sqlite/type_map.h"

namespace dbi {

bool PrepareConnectors() noexcept {
    const bool sqlite = WidenSqliteIntegerTypes();
    const bool odbc = GiveNativeSqlTextRoom();
    return sqlite && odbc;
}

}  // namespace dbi
