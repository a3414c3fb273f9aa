#include "connector/statement/record_set_columns.h"

#include "connector/gate/poco_gate.h"
#include "connector/mysql/mysql.h"
#include "connector/odbc/odbc.h"
#include "connector/postgresql/postgresql.h"
#include "connector/sqlite/sqlite.h"

namespace dbi {

std::vector<SourceColumn> RecordSetColumns(Poco::Data::RecordSet& rs) {
    std::vector<SourceColumn> columns(rs.columnCount());
    for (std::size_t c = 0; c < columns.size(); ++c) columns[c].type = static_cast<int>(rs.columnType(c));
    Poco::Data::Statement& stmt = gate::StatementOf(rs);
    Poco::Data::Session session = gate::SessionOf(stmt);
    RecordSetParts parts{rs, stmt, session, ConnectorOf(&session, std::string())};
    switch (parts.connector.backend) {
    case Backend::MySQL: CorrectMySqlColumns(parts, columns); break;
    case Backend::PostgreSQL: CorrectPostgresColumns(parts, columns); break;
    case Backend::ODBC: CorrectOdbcColumns(parts, columns); break;
    case Backend::SQLite: CorrectSqliteColumns(parts, columns); break;
    default: break;
    }
    return columns;
}

}  // namespace dbi
