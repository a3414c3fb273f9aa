/*
 * Reads the key the session's last insert generated by running a query chosen per backend. A
 * backend with no such query gets an exception before any statement is built.
 */
#include "connector/connection/last_row_id.h"

#include <Poco/Data/Statement.h>
#include <Poco/Exception.h>

#include "connector/mysql/mysql.h"
#include "connector/postgresql/postgresql.h"
#include "connector/sqlite/sqlite.h"
#include "connector/statement/new_statement.h"

namespace dbi {
namespace {

// Null marks a backend with no known query; ODBC and Other both land on the default case.
const char* last_row_id_query(Backend backend) {
    switch (backend) {
    case Backend::SQLite: return kSqliteLastRowIdQuery;
    case Backend::PostgreSQL: return kPostgresLastRowIdQuery;
    case Backend::MySQL: return kMySqlLastRowIdQuery;
    default: return nullptr;
    }
}

}  // namespace

Poco::Int64 LastRowId(Poco::Data::Session& session, const Connector& connector) {
    const char* query = last_row_id_query(connector.backend);
    // The exception's second argument explains the refusal, so the script learns how to get the
    // key another way.
    if (query == nullptr)
        throw Poco::NotImplementedException(
            "lastrowid not implemented for connector",
            connector.name +
                " (an ODBC driver has no portable last-row-id query: select the new key in the INSERT itself, "
                "e.g. with RETURNING or OUTPUT, or query the database's own function)");
    Poco::Int64 id = 0;
    Poco::Data::Statement statement = NewStatement(session, connector);
    // The keyword now runs the statement at once and reads its single value into id.
    statement << query, Poco::Data::Keywords::into(id), Poco::Data::Keywords::now;
    return id;
}

}  // namespace dbi
