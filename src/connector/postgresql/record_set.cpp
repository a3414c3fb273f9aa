// PostgreSQL record sets.  The connector reads every value from the text
// the server sends, but gets some of them wrong:
// - timestamp and timestamptz lose their fraction of a second;
// - numeric becomes a double, exact only up to 15 significant digits;
// - NaN and the infinities of real, double precision and numeric read as
//   0.0, as does any text its number parser does not take;
// - bigint values below -2^53 lose their last digits;
// - a date of 'infinity' reads as today, a BC date as the AD one;
// - uuid is typed BLOB and read as an empty byte string.
// The server's text is still held by the statement (result_rows.h):
// numbers, dates, times and date-times are read from it as dbi_exec_direct
// reads them (connector/values/native_text.h), and numeric columns whose declared
// precision is not known to be 15 digits or fewer are delivered as that
// exact text.  A uuid column is refused with a
// DataException naming it.  Where the statement's result cannot be matched
// with its record set, the affected columns are refused rather than
// delivered as the connector read them.
#include <string>

#include <libpq-fe.h>

#include <Poco/Data/DataException.h>
#include <fmt/format.h>

#include "connector/values/native_text.h"
#include "connector/values/column_type.h"
#include "connector/values/decimal_double.h"
#include "connector/statement/record_set_columns.h"
#include "connector/postgresql/postgresql.h"
#include "connector/postgresql/type_oids.h"

namespace dbi {
namespace {

// numeric's type modifier: ((precision << 16) | scale) + VARHDRSZ; -1 when
// the column has no declared precision.
bool numeric_fits_double(int typmod) {
    constexpr int kVarHdrSz = 4;
    if (typmod < kVarHdrSz) return false;
    return (((typmod - kVarHdrSz) >> 16) & 0xffff) <= kDoubleDigits;
}

// Whether the column needs the server's text: the answer for a column the
// result could not be matched for.
bool needs_text(const SourceColumn& column) {
    switch (column.type) {
    case kInt64: case kFloat: case kDouble: case kDate: case kTime: case kDateTime: return true;
    default: return false;
    }
}

}  // namespace

int PostgresTextType(Oid oid, int typmod) {
    switch (oid) {
    case pg_oid::kTimestamp: case pg_oid::kTimestampTz: return kDateTime;
    case pg_oid::kNumeric: return numeric_fits_double(typmod) ? kDouble : kString;
    case pg_oid::kFloat4: return kDouble;  // as the connector types it
    case pg_oid::kFloat8: return kDouble;
    case pg_oid::kInt8: return kInt64;
    case pg_oid::kDate: return kDate;
    case pg_oid::kTime: return kTime;
    default: return -1;
    }
}

std::string PostgresUuidRefusal(const std::string& column) {
    return fmt::format(
        "column {}: the PostgreSQL connector reads uuid values as empty byte strings; select it as text "
        "({}::text) or run the statement with dbi_exec_direct",
        column, column);
}

void CorrectPostgresColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns) {
    Poco::Data::RecordSet& rs = parts.rs;
    bool anyCandidate = false;
    for (const SourceColumn& column : columns) anyCandidate = anyCandidate || needs_text(column) || column.type == kBlob;
    if (!anyCandidate) return;

    const PostgresRows rows = PostgresResultRows(parts.stmt, rs.rowCount(), columns.size());
    if (rows.result == nullptr) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (needs_text(columns[c]) || columns[c].type == kBlob)
                throw Poco::Data::DataException(fmt::format(
                    "column {}: its values cannot be checked against the server's ({}); select it as text "
                    "({}::text) or run the statement with dbi_exec_direct",
                    rs.columnName(c), rows.problem, rs.columnName(c)));
        return;
    }

    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int field = static_cast<int>(c);
        const Oid oid = PQftype(rows.result, field);
        const std::string name = rs.columnName(c);
        if (columns[c].type == kBlob && oid == pg_oid::kUuid)
            throw Poco::Data::DataException(PostgresUuidRefusal(name));

        const int type = PostgresTextType(oid, PQfmod(rows.result, field));
        if (type < 0) continue;
        columns[c].type = type;
        // The source reads its rows before anything can execute the
        // statement again, so the result found now stays the one to read.
        columns[c].read = [result = rows.result, first = rows.first, field, type,
                           name](std::size_t row) -> Poco::Dynamic::Var {
            const int r = static_cast<int>(first + row);
            const std::string_view text(PQgetvalue(result, r, field),
                                        static_cast<std::size_t>(PQgetlength(result, r, field)));
            if (type == kString) return std::string(text);
            return TextToValue(type, text, name);
        };
    }
}

}  // namespace dbi
