// A data-layer record set as a source of rows for the host conversion.
//
// It reports the record set's own column types, with corrections for what
// the connectors get wrong.  When a record set has BLOB columns, the
// statement's column metadata is read once more through the client library
// (a prepare, never an execution):
//   - MySQL reports TEXT columns as BLOB: the columns whose character set is
//     not "binary" are reported, and delivered, as character LOBs (code 14),
//     the kind the PostgreSQL connector gives its TEXT columns;
//   - PostgreSQL types uuid columns as BLOB and reads every value as an empty
//     byte string: such a column is refused with a DataException naming it,
//     rather than delivered empty.
// And without a second look: the ODBC connector reads identifiers (SQL_GUID)
// with their first three fields byte-swapped, which are put back in order,
// and never reports them NULL, so a column that may hold NULL is refused
// with a DataException naming it.
#pragma once

#include <vector>

#include <Poco/Data/RecordSet.h>

#include "result/result_source.h"

namespace dbi {

class RecordSetSource : public ResultSource {
public:
    explicit RecordSetSource(Poco::Data::RecordSet& recordSet);

    std::size_t columnCount() const override { return columns_; }
    std::string columnName(std::size_t col) const override;
    int columnType(std::size_t col) const override { return types_[col]; }
    std::size_t rowCount() const override;
    Poco::Dynamic::Var value(std::size_t row, std::size_t col) override;

private:
    Poco::Data::RecordSet& rs_;
    std::size_t columns_;
    std::vector<int> types_;        // what the host sees
    std::vector<bool> textInBlob_;  // MySQL TEXT reported as BLOB
    bool odbc_ = false;             // identifiers to put back in order
};

// The type OID of each column of a PostgreSQL statement's SQL text; empty
// when the text cannot be prepared on its own.
std::vector<unsigned> PostgresColumnTypes(Poco::Data::Session& session, const std::string& sql);

// For each column of a MySQL statement's SQL text: true when the column is
// a BLOB-family column with a character set other than "binary" (a TEXT
// column).  Empty when the text cannot be prepared on its own.
std::vector<bool> MySqlTextColumns(Poco::Data::Session& session, const std::string& sql);

}  // namespace dbi
