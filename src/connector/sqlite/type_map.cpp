/*
 * Widens the SQLite connector's declared-type map once per process. A probe session on an
 * in-memory database makes the connector fill its map, and then every integer type narrower than
 * 64 bits is set to FDT_INT64. The outcome is kept in an atomic flag that later calls and
 * SqliteIntegersWidened read.
 */
#include "connector/sqlite/sqlite.h"

#include <atomic>
#include <mutex>

#include <Poco/Data/SQLite/SessionImpl.h>
#include <Poco/Data/Session.h>

#include "connector/gate/poco_gate.h"

namespace dbi {
namespace {

using Poco::Data::MetaColumn;

bool narrow_integer(MetaColumn::ColumnDataType type) {
    switch (type) {
    case MetaColumn::FDT_INT8: case MetaColumn::FDT_UINT8: case MetaColumn::FDT_INT16:
    case MetaColumn::FDT_UINT16: case MetaColumn::FDT_INT32: case MetaColumn::FDT_UINT32:
        return true;
    default:
        return false;
    }
}

std::atomic<bool> widened{false};

bool widen() noexcept {
    try {
        // The connector fills its map on the first column it types; only
        // values are changed afterwards, never the map's shape.
        Poco::Data::Session probe(new Poco::Data::SQLite::SessionImpl(":memory:"));
        // Running one query forces the connector to fill its map, so the loop below finds entries
        // to change.
        probe << "SELECT 1", Poco::Data::Keywords::now;
        auto& types = gate::SqliteTypeMap();
        for (auto& entry : types)
            if (narrow_integer(entry.second)) entry.second = MetaColumn::FDT_INT64;
        // An empty map means nothing was widened, and that is reported as a failure.
        return !types.empty();
    } catch (...) {
        return false;
    }
}

}  // namespace

bool WidenSqliteIntegerTypes() noexcept {
    static std::once_flag once;
    // call_once runs widen at most once, even under concurrent calls.
    std::call_once(once, [] { widened = widen(); });
    return widened;
}

bool SqliteIntegersWidened() { return widened; }

}  // namespace dbi
