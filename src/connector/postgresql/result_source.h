// A libpq result, read whole, as the rows the host conversion reads
// (statement/result_source.h).  Direct execution and statements run
// natively both deliver through it; each says per column which type code
// the host sees and how a value is read from the server's text, as its
// path has always read it.  Internal to this folder.
#pragma once

#include <memory>
#include <vector>

#include <libpq-fe.h>

#include "connector/statement/result_source.h"

namespace dbi {

using PostgresResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// How a non-NULL value is read from the server's text.
enum class PostgresRead {
    Text,            // TextToValue in the column's type code
    String,          // the text as it is
    Clob,            // the text as a CLOB
    Unescape,        // bytea through libpq's unescaping
    ConnectorHex,    // bytea as POCO's connector decodes it: `\x` pairs, else nothing
    ConnectorBool,   // 't' is true, anything else false (the connector's reading)
    ConnectorInt16,  // the connector's number parser; 0 for what it does not take
    ConnectorInt32,
    ConnectorTime,  // hh:mm:ss with a zone as the connector parses it (timetz)
};

struct PostgresColumn {
    int type = 0;  // column type code (values/column_type.h)
    PostgresRead read = PostgresRead::Text;
};

class PostgresResultSource : public ResultSource {
public:
    PostgresResultSource(PostgresResultPtr result, std::vector<PostgresColumn> columns);

    std::size_t columnCount() const override { return columns_.size(); }
    std::string columnName(std::size_t col) const override;
    int columnType(std::size_t col) const override { return columns_[col].type; }
    std::size_t rowCount() const override;
    Poco::Dynamic::Var value(std::size_t row, std::size_t col) override;

private:
    PostgresResultPtr result_;
    std::vector<PostgresColumn> columns_;
};

}  // namespace dbi
