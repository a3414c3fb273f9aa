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
    bool integers = false, reals = false, texts = false, blobs = false, wideIntegers = false;
    const std::size_t rows = rs.rowCount();
    for (std::size_t row = 0; row < rows; ++row) {
        if (rs.isNull(col, row)) continue;
        const std::string& value = tagged_at(rs, col, row);
        switch (sv::tag_of(value)) {
        case sv::kInteger: {
            integers = true;
            const auto n = sv::number_of<std::int64_t>(value);
            wideIntegers = wideIntegers || n > kExactDoubleLimit || n < -kExactDoubleLimit;
            break;
        }
        case sv::kReal: reals = true; break;
        case sv::kText: texts = true; break;
        default: blobs = true; break;
        }
    }
    if (texts || (blobs && (integers || reals))) return kString;
    if (blobs) return kBlob;
    if (reals) return integers && wideIntegers ? kString : kDouble;
    return integers ? kInt64 : kString;
}

std::string text_of(const std::string& value) {
    switch (sv::tag_of(value)) {
    case sv::kInteger: return std::to_string(sv::number_of<std::int64_t>(value));
    case sv::kReal: return fmt::format("{}", sv::number_of<double>(value));
    default: return std::string(sv::bytes_of(value));
    }
}

}  // namespace

void CorrectSqliteColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns) {
    Poco::Data::StatementImpl::Ptr impl = gate::ImplOf(parts.stmt);
    if (!impl || !IsExactSqliteStatement(*impl))
        throw Poco::Data::DataException(
            "a SQLite record set must come from a statement made by NewStatement, or its text and untyped columns "
            "would be read inexactly");
    Poco::Data::RecordSet& rs = parts.rs;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].type != kString) continue;
        columns[c].type = column_type_of(rs, c);
        switch (columns[c].type) {
        case kInt64:
            columns[c].read = [&rs, c](std::size_t row) -> Poco::Dynamic::Var {
                return static_cast<Poco::Int64>(sv::number_of<std::int64_t>(tagged_at(rs, c, row)));
            };
            break;
        case kDouble:
            columns[c].read = [&rs, c](std::size_t row) -> Poco::Dynamic::Var {
                const std::string& value = tagged_at(rs, c, row);
                return sv::tag_of(value) == sv::kReal ? sv::number_of<double>(value)
                                                      : static_cast<double>(sv::number_of<std::int64_t>(value));
            };
            break;
        case kBlob:
            columns[c].read = [&rs, c](std::size_t row) -> Poco::Dynamic::Var {
                const std::string_view bytes = sv::bytes_of(tagged_at(rs, c, row));
                return Poco::Data::BLOB(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            };
            break;
        default:
            columns[c].read = [&rs, c](std::size_t row) -> Poco::Dynamic::Var {
                return text_of(tagged_at(rs, c, row));
            };
            break;
        }
    }
}

}  // namespace dbi
