// SQLite keeps every integer as a signed 64-bit value, whatever type a
// column was declared with.  POCO 1.11's SQLite connector maps declared
// types such as INT, SMALLINT or INT8 to narrower integers and reads them
// with sqlite3_column_int, which silently cuts 5000000000 to 705032704.
// POCO 1.11 offers no call to change the connector's type map, so the map
// is widened here, once, when the library is loaded: every signed or
// unsigned integer type narrower than 64 bits reads as a 64-bit integer.
#include <Poco/Data/SQLite/SessionImpl.h>
#include <Poco/Data/SQLite/Utility.h>
#include <Poco/Data/Session.h>

#include "result/private_member.h"
#include "result/sqlite_column_types.h"

namespace dbi::detail {

// The map is a private static member.
struct SqliteTypeMapTag {};
auto member_of(SqliteTypeMapTag);
template struct ExposeMember<SqliteTypeMapTag, &Poco::Data::SQLite::Utility::_types>;

}  // namespace dbi::detail

namespace {

using Poco::Data::MetaColumn;
using TypeMap = Poco::Data::SQLite::Utility::TypeMap;

bool narrow_integer(MetaColumn::ColumnDataType type) {
    switch (type) {
    case MetaColumn::FDT_INT8: case MetaColumn::FDT_UINT8: case MetaColumn::FDT_INT16:
    case MetaColumn::FDT_UINT16: case MetaColumn::FDT_INT32: case MetaColumn::FDT_UINT32:
        return true;
    default:
        return false;
    }
}

bool WidenSqliteIntegerTypes() noexcept {
    try {
        // The connector fills its map on the first column it types; only
        // values are changed afterwards, never the map's shape.
        Poco::Data::Session probe(new Poco::Data::SQLite::SessionImpl(":memory:"));
        probe << "SELECT 1", Poco::Data::Keywords::now;
        TypeMap* types = member_of(dbi::detail::SqliteTypeMapTag{});
        for (auto& entry : *types)
            if (narrow_integer(entry.second)) entry.second = MetaColumn::FDT_INT64;
        return !types->empty();
    } catch (...) {
        return false;
    }
}

// Before any statement of the plug-in runs; the map is read without a lock
// by every statement, so it must not change while one could be compiling.
const bool kSqliteIntegersWidened = WidenSqliteIntegerTypes();

}  // namespace

namespace dbi {
bool SqliteIntegersWidened() { return kSqliteIntegersWidened; }
}  // namespace dbi
