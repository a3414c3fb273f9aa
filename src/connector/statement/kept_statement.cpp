#include "connector/statement/kept_statement.h"

#include <string_view>

#include <Poco/Data/DataException.h>
#include <fmt/format.h>

#include "connector/gate/poco_gate.h"
#include "connector/mysql/mysql.h"
#include "connector/odbc/odbc.h"
#include "connector/postgresql/postgresql.h"
#include "connector/sqlite/sqlite.h"

namespace dbi {
namespace {

// What each server or library says when a statement prepared before a
// change of its tables can no longer run; matched in the message, which
// is all the connectors pass on (POCO's PostgreSQL connector puts the
// SQLSTATE in its text, ODBC drivers their native words).
constexpr std::string_view kStaleWords[] = {
    "cached plan must not change result type",           // PostgreSQL, 0A000
    "Prepared statement needs to be re-prepared",         // MariaDB/MySQL, 1615
    "the table changed under a prepared statement",       // the SQLite connector's own refusal
    "database schema has changed",                        // SQLITE_SCHEMA through the SQLite ODBC driver
    "broken result set",                                  // the SQLite ODBC driver, columns changed under it
    // MariaDB's ODBC driver, when the server re-prepared the statement with
    // another column set
    "The number of parameters in bound buffers differs from number of columns in resultset",
    "the result columns of a kept statement changed",     // RefuseChangedColumns
};

constexpr const char* kColumnsChanged =
    "the result columns of a kept statement changed: {} now, {} when it was made";

}  // namespace

bool MayKeepStatements(const Connector& connector) {
    return !(connector.backend == Backend::ODBC && connector.is_sqlite_ci());
}

bool IsStaleCachedStatement(const Connector&, const Poco::Exception& error) {
    const std::string& message = error.message();
    for (std::string_view words : kStaleWords)
        if (message.find(words) != std::string::npos) return true;
    return false;
}

void RefuseChangedColumns(Poco::Data::Statement& kept) {
    Poco::Data::StatementImpl& impl = *gate::ImplOf(kept);
    const std::size_t buffers = gate::ExtractionCountOf(impl);
    if (buffers == 0) return;  // nothing read into the library's columns
    // The ODBC connector counts the columns when it prepares; the driver
    // knows the ones of this execution.
    const std::size_t columns = OdbcResultColumnCount(impl).value_or(gate::ColumnsReturnedOf(impl));
    if (columns != buffers) throw Poco::Data::DataException(fmt::format(kColumnsChanged, columns, buffers));
}

bool BindsSeveralRows(Poco::Data::Statement& stmt) {
    for (Poco::Data::AbstractBinding::Ptr& binding : gate::BindingsOf(*gate::ImplOf(stmt)))
        if (binding->numOfRowsHandled() > 1) return true;
    return false;
}

void ReleaseRows(Poco::Data::Statement& kept, const Connector& connector) {
    Poco::Data::StatementImpl& impl = *gate::ImplOf(kept);
    gate::ResetExtraction(impl);
    // Rows a limit left unread stay on the connection (MySQL, ODBC) or
    // keep a read transaction open (SQLite) until the statement is reset:
    // the next statement on the connection would fail or wait.  PostgreSQL
    // holds the whole result on the client until the statement runs again.
    switch (connector.backend) {
    case Backend::PostgreSQL: ReleasePostgresPendingRows(impl); break;
    case Backend::MySQL: ReleaseMySqlPendingRows(impl); break;
    case Backend::ODBC: ReleaseOdbcPendingRows(impl); break;
    case Backend::SQLite: ReleaseSqlitePendingRows(impl); break;
    default: break;
    }
    // The next execution starts over from its first row, as one that was
    // given new values does (ReplaceBindings).
    if (impl.getState() != Poco::Data::StatementImpl::ST_INITIALIZED) gate::MarkStatementDone(impl);
}

}  // namespace dbi
