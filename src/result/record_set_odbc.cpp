// ODBC record sets.  The connector reads identifiers (SQL_GUID) with their
// first three fields byte-swapped, which are put back in order, and never
// reports them NULL, so a column that may hold NULL is refused with a
// DataException naming it.
#include <algorithm>

#include <Poco/Data/DataException.h>
#include <Poco/UUID.h>
#include <fmt/format.h>

#include "result/column_type.h"
#include "result/record_set_parts.h"

namespace dbi {
namespace {

// The connector copies the driver's SQLGUID structure into the identifier
// as if it were in network order; on a little-endian machine its first
// three fields (4, 2 and 2 bytes) arrive reversed.
Poco::UUID odbc_guid(const Poco::UUID& read) {
#if defined(POCO_ARCH_LITTLE_ENDIAN)
    char bytes[16];
    read.copyTo(bytes);
    std::reverse(bytes, bytes + 4);
    std::reverse(bytes + 4, bytes + 6);
    std::reverse(bytes + 6, bytes + 8);
    Poco::UUID fixed;
    fixed.copyFrom(bytes);
    return fixed;
#else
    return read;
#endif
}

}  // namespace

void CorrectOdbcColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns) {
    Poco::Data::RecordSet& rs = parts.rs;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].type != kUuid) continue;
        // A NULL arrives as the zero identifier or as the row before's value.
        if (StatementAccess::meta_of(parts.stmt, c).isNullable())
            throw Poco::Data::DataException(fmt::format(
                "column {}: the ODBC connector cannot tell NULL identifiers from values; select it as text "
                "or run the statement with dbi_exec_direct",
                rs.columnName(c)));
        columns[c].read = [&rs, c](std::size_t row) -> Poco::Dynamic::Var {
            return odbc_guid(rs.value<Poco::UUID>(c, row));
        };
    }
}

}  // namespace dbi
