// The one door to POCO's internals.
//
// POCO 1.11 keeps some things the plug-in must reach private or protected:
// the session a pool decorates, a statement's session and column metadata,
// the SQLite connector's type map and prepared statement, the PostgreSQL
// connector's executed result, the ODBC connector's statement handle and
// per-data-set extractors (those in poco_gate_odbc.h, whose types need the
// ODBC headers).  Each is reached here through one named function that
// says why; nothing else in the plug-in names a private member.  The layout of these classes is that of POCO 1.11, so any other
// version fails to build here instead of reading the wrong field.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include <Poco/Data/AbstractBinding.h>
#include <Poco/Data/Limit.h>
#include <Poco/Data/MetaColumn.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/StatementImpl.h>
#include <Poco/Version.h>

#if POCO_VERSION < 0x010B0000 || POCO_VERSION >= 0x010C0000
#error "src/connector/poco_gate reaches POCO 1.11 internals; check each access against this POCO version"
#endif

struct sqlite3_stmt;
struct pg_result;

namespace Poco::Data {
class PooledSessionImpl;
class RecordSet;
class Statement;
namespace SQLite {
class SQLiteStatementImpl;
class Binder;
}
namespace PostgreSQL {
class PostgreSQLStatementImpl;
}
namespace MySQL {
class MySQLStatementImpl;
class StatementExecutor;
class ResultMetadata;
}
}  // namespace Poco::Data

namespace dbi::gate {

// The file name of POCO's ODBC library, whose imports odbc/native_sql_room
// re-points: its error path (ODBCStatementImpl::checkError calling
// nativeSQL with a buffer twice the text's size) is that of 1.11.
inline constexpr const char* kPocoOdbcLibrary = "libPocoDataODBC";

// PooledSessionImpl::access() is protected; it checks that the pooled
// session is still valid (throwing the pool's own exception otherwise) and
// returns the connector's session it decorates.
Poco::Data::SessionImpl* PooledInner(Poco::Data::PooledSessionImpl& pooled);

// A record set is a statement by private inheritance; its statement's
// session, column metadata and implementation are protected.  The record-set
// corrections need them to describe and re-read columns.
Poco::Data::Statement& StatementOf(Poco::Data::RecordSet& rs);
Poco::Data::Session SessionOf(Poco::Data::Statement& stmt);
const Poco::Data::MetaColumn& MetaColumnOf(const Poco::Data::Statement& stmt, std::size_t col);
Poco::Data::StatementImpl::Ptr ImplOf(const Poco::Data::Statement& stmt);

// The SQLite connector's map from declared type names to column types is a
// private static with no setter; its integer entries are widened to 64 bits.
std::map<std::string, Poco::Data::MetaColumn::ColumnDataType>& SqliteTypeMap();

// The SQLite connector's prepared statement, which the exact extractor must
// read from (the extractor is chosen by the statement, after preparing).
sqlite3_stmt* SqlitePrepared(Poco::Data::SQLite::SQLiteStatementImpl& stmt);

// The prepared statement a SQLite binder binds to: the one being executed.
sqlite3_stmt* SqliteBound(Poco::Data::SQLite::Binder& binder);

// The SQL text after the SQL statement a SQLite statement compiled last
// (null before a text of several statements has been started).
const std::string* SqliteLeftover(Poco::Data::SQLite::SQLiteStatementImpl& stmt);

// For a SQLite statement run again on the statement it prepared before
// (1.11 prepares the text anew on every execution): binding starts again
// at the first of `bindings` (the statement's own) and no row is counted yet, as
// after a prepare.
void RewindSqliteStatement(Poco::Data::SQLite::SQLiteStatementImpl& stmt, Poco::Data::AbstractBindingVec& bindings);

// A statement's extraction limits (the upper one through
// StatementImpl::extractionLimit(), protected; the lower one private): a
// statement whose values are replaced by another call's takes that call's
// limits (StatementImpl::setExtractionLimit() is public).
struct ExtractionLimits {
    Poco::Data::Limit upper{Poco::Data::Limit::LIMIT_UNLIMITED, false, false};
    std::size_t lower = 0;
};
ExtractionLimits ExtractionLimitsOf(Poco::Data::StatementImpl& impl);

// What the PostgreSQL connector keeps of its last execution: the server's
// whole text-format result (null when it holds none), the index of the next
// row it would extract, and whether it fetched one row past a limit.
struct PostgresExecution {
    const pg_result* result = nullptr;
    std::size_t next_row = 0;
    bool fetched_ahead = false;
};
PostgresExecution PostgresExecutionOf(Poco::Data::PostgreSQL::PostgreSQLStatementImpl& stmt);

// Repairs of statements (connector/statement/execute.h says which fault each mends).
// The bindings of a statement in the order they were made, to check them
// against the text before it runs and to count the rows of a per-row
// execution (StatementImpl::bindings() is protected).
Poco::Data::AbstractBindingVec& BindingsOf(Poco::Data::StatementImpl& impl);

// What the connector reports for the execution that ran last: rows
// affected, and the columns of its result, read between the rows of a
// per-row execution whose connector keeps only the last row's count
// (StatementImpl::affectedRowCount() and columnsReturned() are protected).
std::size_t AffectedRowsOf(Poco::Data::StatementImpl& impl);
std::size_t ColumnsReturnedOf(Poco::Data::StatementImpl& impl);

// The row buffers of the current data set (one per column read into the
// library's columns), made when the statement first compiled and kept
// while it runs again; and emptying them, which frees the rows they hold
// (StatementImpl::extractions() and resetExtraction() are protected).
std::size_t ExtractionCountOf(Poco::Data::StatementImpl& impl);
void ResetExtraction(Poco::Data::StatementImpl& impl);

// Marks a statement as done, which lets the next execute() reset it and run
// it anew: after a failed execution (as later POCO versions do themselves),
// and after the data sets behind a paused one were read past it.
void MarkStatementDone(Poco::Data::StatementImpl& impl);

// Compiles a statement as its execute() would first (StatementImpl::compile()
// is private): the text prepared, the result's columns described and the
// bindings given their binder.  Does nothing to a statement compiled since
// its last reset.
void CompileStatement(Poco::Data::StatementImpl& impl);

// The ODBC connector's statement handle (ODBCStatementImpl::_stmt, private
// and without an accessor), as an SQLHSTMT kept opaque here: the data sets
// after the first, which 1.11 never reads when it extracts automatically,
// and output parameters are read on it.  Null for other connectors.
void* OdbcStatementHandleOf(Poco::Data::StatementImpl& impl);

// For a PostgreSQL statement whose execution failed on the server: forgets
// the result that the failed execution freed without clearing its pointer.
void ForgetFreedPostgresResult(Poco::Data::StatementImpl& impl);

// For a SQLite statement of several SQL statements whose execution failed:
// forgets where the failed run stopped, so that the next run starts at the
// first SQL statement again instead of after the failed one.
void ForgetSqliteLeftover(Poco::Data::StatementImpl& impl);

// The executor and result buffers of a MySQL statement (private, without
// accessors): the plug-in's MySQL statement gives its own extractor the
// same two the connector's extractor reads (connector/mysql/statement.h).
struct MySqlInternals {
    Poco::Data::MySQL::StatementExecutor* executor = nullptr;
    Poco::Data::MySQL::ResultMetadata* metadata = nullptr;
};
MySqlInternals MySqlInternalsOf(Poco::Data::MySQL::MySQLStatementImpl& stmt);

}  // namespace dbi::gate
