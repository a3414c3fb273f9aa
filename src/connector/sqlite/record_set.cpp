// SQLite record sets.  Statements made by NewSqliteStatement deliver the
// columns the connector reads as text (declared text types, expressions,
// untyped columns) as tagged values with their storage class.  A column's
// type is the narrowest that holds all its values exactly:
//   integers only                      -> 64-bit integer
//   integers and reals                 -> real (integers within 2^53)
//   BLOBs only                         -> byte string
//   anything else, or no value at all  -> text: integers in decimal, reals
//                                         in their shortest exact form,
//                                         texts and BLOBs byte for byte
#include <Poco/Data/DataException.h>
#include <Poco/Data/LOB.h>
#include <fmt/format.h>

#include "connector/values/column_type.h"
#include "connector/gate/poco_gate.h"
#include "connector/statement/record_set_columns.h"
#include "connector/values/decimal_double.h"
#include "connector/sqlite/sqlite.h"
#include "connector/sqlite/value.h"

namespace dbi {
namespace {

namespace sv = sqlite_value;

const std::string& tagged_at(Poco::Data::RecordSet& rs, std::size_t col, std::size_t row) {
    const std::string& value = rs.value<std::string>(col, row);
    if (sv::tag_of(value) == 0)
        throw Poco::Data::DataException(
            fmt::format("column {}: row {} was not read by the plug-in's SQLite statement", rs.columnName(col), row));
    return value;
}

int column_type_of(Poco::Data::RecordSet& rs, std::size_t col) {
    SqliteStorageMix mix;
    const std::size_t rows = rs.rowCount();
    for (std::size_t row = 0; row < rows; ++row)
        if (!rs.isNull(col, row)) mix.add(tagged_at(rs, col, row));
    return mix.columnType();
}

}  // namespace

void SqliteStorageMix::add(const std::string& tagged) {
    switch (sv::tag_of(tagged)) {
    case sv::kInteger: {
        integers_ = true;
        const auto n = sv::number_of<std::int64_t>(tagged);
        wideIntegers_ = wideIntegers_ || n > kExactDoubleLimit || n < -kExactDoubleLimit;
        break;
    }
    case sv::kReal: reals_ = true; break;
    case sv::kText: texts_ = true; break;
    default: blobs_ = true; break;
    }
}

int SqliteStorageMix::columnType() const {
    if (texts_ || (blobs_ && (integers_ || reals_))) return kString;
    if (blobs_) return kBlob;
    if (reals_) return integers_ && wideIntegers_ ? kString : kDouble;
    return integers_ ? kInt64 : kString;
}

Poco::Dynamic::Var SqliteTaggedValue(int type, const std::string& tagged) {
    switch (type) {
    case kInt64: return static_cast<Poco::Int64>(sv::number_of<std::int64_t>(tagged));
    case kDouble:
        return sv::tag_of(tagged) == sv::kReal ? sv::number_of<double>(tagged)
                                               : static_cast<double>(sv::number_of<std::int64_t>(tagged));
    case kBlob: {
        const std::string_view bytes = sv::bytes_of(tagged);
        return Poco::Data::BLOB(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    default:
        switch (sv::tag_of(tagged)) {
        case sv::kInteger: return std::to_string(sv::number_of<std::int64_t>(tagged));
        case sv::kReal: return fmt::format("{}", sv::number_of<double>(tagged));
        default: return std::string(sv::bytes_of(tagged));
        }
    }
}

void CorrectSqliteColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns) {
    Poco::Data::StatementImpl::Ptr impl = gate::ImplOf(parts.stmt);
    if (!impl || !IsExactSqliteStatement(*impl))
        throw Poco::Data::DataException(
            "a SQLite record set must come from a statement made by NewStatement, or its text and untyped columns "
            "would be read inexactly");
    Poco::Data::RecordSet& rs = parts.rs;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].type != kString) continue;
        const int type = column_type_of(rs, c);
        columns[c].type = type;
        columns[c].read = [&rs, c, type](std::size_t row) -> Poco::Dynamic::Var {
            return SqliteTaggedValue(type, tagged_at(rs, c, row));
        };
    }
}

}  // namespace dbi
