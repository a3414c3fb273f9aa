#include "result/record_set_source.h"

#include <deque>

#include <Poco/Data/Column.h>
#include <Poco/Data/Date.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/MetaColumn.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/UTFString.h>

#include "connector/values/column_type.h"
#include "connector/statement/record_set_columns.h"

namespace dbi {
namespace {

using Poco::Data::MetaColumn;

template <class T>
Poco::Dynamic::Var ReadCell(const void* column, std::size_t row) {
    return static_cast<const Poco::Data::Column<std::deque<T>>*>(column)->value(row);
}

template <class T>
RecordSetSource::CellReader ReaderOf(const Poco::Data::RecordSet& rs, std::size_t col) {
    return {&ReadCell<T>, &rs.column<std::deque<T>>(col)};
}

// The value type RecordSet::value picks for a column type, found once per
// column instead of once per value; an empty reader where it has none.
RecordSetSource::CellReader TypedReader(const Poco::Data::RecordSet& rs, std::size_t col) {
    switch (rs.columnType(col)) {
    case MetaColumn::FDT_BOOL: return ReaderOf<bool>(rs, col);
    case MetaColumn::FDT_INT8: return ReaderOf<Poco::Int8>(rs, col);
    case MetaColumn::FDT_UINT8: return ReaderOf<Poco::UInt8>(rs, col);
    case MetaColumn::FDT_INT16: return ReaderOf<Poco::Int16>(rs, col);
    case MetaColumn::FDT_UINT16: return ReaderOf<Poco::UInt16>(rs, col);
    case MetaColumn::FDT_INT32: return ReaderOf<Poco::Int32>(rs, col);
    case MetaColumn::FDT_UINT32: return ReaderOf<Poco::UInt32>(rs, col);
    case MetaColumn::FDT_INT64: return ReaderOf<Poco::Int64>(rs, col);
    case MetaColumn::FDT_UINT64: return ReaderOf<Poco::UInt64>(rs, col);
    case MetaColumn::FDT_FLOAT: return ReaderOf<float>(rs, col);
    case MetaColumn::FDT_DOUBLE: return ReaderOf<double>(rs, col);
    case MetaColumn::FDT_STRING: return ReaderOf<std::string>(rs, col);
    case MetaColumn::FDT_WSTRING: return ReaderOf<Poco::UTF16String>(rs, col);
    case MetaColumn::FDT_BLOB: return ReaderOf<Poco::Data::BLOB>(rs, col);
    case MetaColumn::FDT_CLOB: return ReaderOf<Poco::Data::CLOB>(rs, col);
    case MetaColumn::FDT_DATE: return ReaderOf<Poco::Data::Date>(rs, col);
    case MetaColumn::FDT_TIME: return ReaderOf<Poco::Data::Time>(rs, col);
    case MetaColumn::FDT_TIMESTAMP: return ReaderOf<Poco::DateTime>(rs, col);
    default: return {};
    }
}

// RecordSet::value finds the column's type and its container (a
// dynamic_cast) for every value it reads, which costs more than the value
// itself on large results.  Readers made once per column read the same
// containers directly.  A filtered record set, or a column whose container
// is not the deque its type names (another storage), is left to
// RecordSet::value, which answers it as before.
std::vector<RecordSetSource::CellReader> TypedReaders(const Poco::Data::RecordSet& rs,
                                                      const std::vector<SourceColumn>& columns) {
    std::vector<RecordSetSource::CellReader> readers(columns.size());
    if (rs.isFiltered()) return readers;
    for (std::size_t col = 0; col < columns.size(); ++col) {
        if (columns[col].read || columns[col].type == kUuid) continue;
        try {
            readers[col] = TypedReader(rs, col);
        } catch (const Poco::Exception&) {
            readers[col] = {};
        }
    }
    return readers;
}

}  // namespace

RecordSetSource::RecordSetSource(Poco::Data::RecordSet& recordSet)
    : rs_(recordSet), columns_(RecordSetColumns(recordSet)), readers_(TypedReaders(rs_, columns_)) {}

RecordSetSource::RecordSetSource(Poco::Data::RecordSet& recordSet, const Connector& connector)
    : rs_(recordSet), columns_(RecordSetColumns(recordSet, connector)), readers_(TypedReaders(rs_, columns_)) {}

RecordSetSource::~RecordSetSource() = default;

std::size_t RecordSetSource::columnCount() const { return columns_.size(); }

std::string RecordSetSource::columnName(std::size_t col) const { return rs_.columnName(col); }

int RecordSetSource::columnType(std::size_t col) const { return columns_[col].type; }

std::size_t RecordSetSource::rowCount() const { return rs_.rowCount(); }

Poco::Dynamic::Var RecordSetSource::value(std::size_t row, std::size_t col) {
    if (rs_.isNull(col, row)) return {};
    const SourceColumn& column = columns_[col];
    if (column.read) return column.read(row);
    const CellReader& reader = readers_[col];
    if (reader.read != nullptr) return reader.read(reader.column, row);
    // RecordSet::value has no case for identifiers; the typed accessor does.
    if (column.type == kUuid) return rs_.value<Poco::UUID>(col, row);
    return rs_.value(col, row);
}

}  // namespace dbi
