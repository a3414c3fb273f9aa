/*
 * Works out how each column of a record set reaches the host. It starts from the record set's own
 * type codes, then hands them to the backend's correction, which may change a type or add a
 * reader. The first entry point works out the connector from the statement's session and passes on
 * the DBMS an ODBC statement of the plug-in already knows. The second takes a connector the caller
 * already holds.
 */
#include "connector/statement/record_set_columns.h"

#include <optional>
#include <string>

#include "connector/gate/poco_gate.h"
#include "connector/mysql/mysql.h"
#include "connector/odbc/odbc.h"
#include "connector/postgresql/postgresql.h"
#include "connector/sqlite/sqlite.h"

namespace dbi {

namespace {

std::vector<SourceColumn> Corrected(RecordSetParts& parts) {
    Poco::Data::RecordSet& rs = parts.rs;
    std::vector<SourceColumn> columns(rs.columnCount());
    // Each column starts with the record set's type and an empty reader; a backend without a
    // correction (the default case) keeps them unchanged.
    for (std::size_t c = 0; c < columns.size(); ++c) columns[c].type = static_cast<int>(rs.columnType(c));
    switch (parts.connector.backend) {
    case Backend::MySQL: CorrectMySqlColumns(parts, columns); break;
    case Backend::PostgreSQL: CorrectPostgresColumns(parts, columns); break;
    case Backend::ODBC: CorrectOdbcColumns(parts, columns); break;
    case Backend::SQLite: CorrectSqliteColumns(parts, columns); break;
    default: break;
    }
    return columns;
}

}  // namespace

std::vector<SourceColumn> RecordSetColumns(Poco::Data::RecordSet& rs) {
    Poco::Data::Statement& stmt = gate::StatementOf(rs);
    Poco::Data::Session session = gate::SessionOf(stmt);
    // A statement of the plug-in's own knows its driver; the driver is not asked again.
    std::optional<std::string> knownDbms;
    if (const std::string* dbms = OdbcStatementDbms(*gate::ImplOf(stmt))) knownDbms = *dbms;
    RecordSetParts parts{rs, stmt, session, ConnectorOf(&session, std::string(), &knownDbms)};
    return Corrected(parts);
}

std::vector<SourceColumn> RecordSetColumns(Poco::Data::RecordSet& rs, const Connector& connector) {
    Poco::Data::Statement& stmt = gate::StatementOf(rs);
    RecordSetParts parts{rs, stmt, gate::SessionOf(stmt), connector};
    return Corrected(parts);
}

}  // namespace dbi
