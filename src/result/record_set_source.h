// A data-layer record set as a source of rows for the host conversion.
//
// It reports the record set's own column types and values, with the
// corrections each connector needs (connector/<backend>/record_set.cpp):
// a column whose value the connector gets wrong is read exactly another
// way, or refused with a DataException naming it, never delivered wrong.
// A source reads the record set as it was when the source was made: the
// statement must not execute again while the source is in use.
#pragma once

#include <string>
#include <vector>

#include <Poco/Data/RecordSet.h>

#include "connector/connector.h"
#include "connector/statement/result_source.h"

namespace dbi {

struct SourceColumn;

class RecordSetSource : public ResultSource {
public:
    explicit RecordSetSource(Poco::Data::RecordSet& recordSet);
    // For a record set of a session in use, whose connector is known.
    RecordSetSource(Poco::Data::RecordSet& recordSet, const Connector& connector);
    ~RecordSetSource() override;

    std::size_t columnCount() const override;
    std::string columnName(std::size_t col) const override;
    int columnType(std::size_t col) const override;
    std::size_t rowCount() const override;
    Poco::Dynamic::Var value(std::size_t row, std::size_t col) override;

    // A column's values read straight from its container; read is null
    // where RecordSet::value reads them.
    struct CellReader {
        Poco::Dynamic::Var (*read)(const void* column, std::size_t row) = nullptr;
        const void* column = nullptr;
    };

private:
    Poco::Data::RecordSet& rs_;
    std::vector<SourceColumn> columns_;
    std::vector<CellReader> readers_;
};

}  // namespace dbi
