#include "connector/statement/kept_statement.h"

#include <string_view>

#include <libpq-fe.h>
#include <mysql.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <Poco/Data/DataException.h>
#include <Poco/Data/MySQL/MySQLStatementImpl.h>
#include <Poco/Data/MySQL/StatementExecutor.h>
#include <Poco/Data/PostgreSQL/PostgreSQLStatementImpl.h>
#include <Poco/Data/SQLite/SQLiteStatementImpl.h>
#include <fmt/format.h>

#include "connector/gate/poco_gate.h"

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
    std::size_t columns = gate::ColumnsReturnedOf(impl);
    // The ODBC connector counts the columns when it prepares; the driver
    // knows the ones of this execution.
    if (void* stmt = gate::OdbcStatementHandleOf(impl)) {
        SQLSMALLINT now = 0;
        if (SQL_SUCCEEDED(SQLNumResultCols(static_cast<SQLHSTMT>(stmt), &now))) columns = static_cast<std::size_t>(now);
    }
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
    case Backend::PostgreSQL:
        if (auto* pg = dynamic_cast<Poco::Data::PostgreSQL::PostgreSQLStatementImpl*>(&impl)) {
            if (const pg_result* result = gate::PostgresExecutionOf(*pg).result) {
                PQclear(const_cast<pg_result*>(result));
                gate::ForgetFreedPostgresResult(impl);
            }
        }
        break;
    case Backend::MySQL:
        if (auto* mysql = dynamic_cast<Poco::Data::MySQL::MySQLStatementImpl*>(&impl)) {
            MYSQL_STMT* stmt = *gate::MySqlInternalsOf(*mysql).executor;
            if (stmt != nullptr) mysql_stmt_free_result(stmt);
        }
        break;
    case Backend::ODBC:
        if (void* stmt = gate::OdbcStatementHandleOf(impl)) SQLFreeStmt(static_cast<SQLHSTMT>(stmt), SQL_CLOSE);
        break;
    case Backend::SQLite:
        if (auto* sqlite = dynamic_cast<Poco::Data::SQLite::SQLiteStatementImpl*>(&impl)) {
            if (sqlite3_stmt* stmt = gate::SqlitePrepared(*sqlite)) sqlite3_reset(stmt);
        }
        break;
    default:
        break;
    }
    // The next execution starts over from its first row, as one that was
    // given new values does (ReplaceBindings).
    if (impl.getState() != Poco::Data::StatementImpl::ST_INITIALIZED) gate::MarkStatementDone(impl);
}

}  // namespace dbi
