#include "result/record_set_source.h"

#include "connector/values/column_type.h"
#include "connector/statement/record_set_columns.h"

namespace dbi {

RecordSetSource::RecordSetSource(Poco::Data::RecordSet& recordSet)
    : rs_(recordSet), columns_(RecordSetColumns(recordSet)) {}

RecordSetSource::RecordSetSource(Poco::Data::RecordSet& recordSet, const Connector& connector)
    : rs_(recordSet), columns_(RecordSetColumns(recordSet, connector)) {}

RecordSetSource::~RecordSetSource() = default;

std::size_t RecordSetSource::columnCount() const { return columns_.size(); }

std::string RecordSetSource::columnName(std::size_t col) const { return rs_.columnName(col); }

int RecordSetSource::columnType(std::size_t col) const { return columns_[col].type; }

std::size_t RecordSetSource::rowCount() const { return rs_.rowCount(); }

Poco::Dynamic::Var RecordSetSource::value(std::size_t row, std::size_t col) {
    if (rs_.isNull(col, row)) return {};
    const SourceColumn& column = columns_[col];
    if (column.read) return column.read(row);
    // RecordSet::value has no case for identifiers; the typed accessor does.
    if (column.type == kUuid) return rs_.value<Poco::UUID>(col, row);
    return rs_.value(col, row);
}

}  // namespace dbi
