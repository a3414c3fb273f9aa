// Everything the rest of the connector asks of PostgreSQL sessions.
//
// Units: connection.cpp (liveness, transactions, set-up), statement.cpp
// (the `$n` markers of a statement's text), record_set.cpp (record set
// columns read again where the connector reads them wrongly), result_rows.cpp
// (the server's result behind a record set), direct.cpp (direct execution
// through libpq), native_statement.cpp (statements run natively),
// list_pipeline.cpp (lists in one pipeline), errors.cpp (what an error
// says), copy.cpp (bulk copy).  type_oids.h, parameters.h, result_source.h
// and statement_names.h are internal.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <libpq-fe.h>

#include <Poco/Data/Statement.h>
#include <Poco/Exception.h>

#include "connector/copy/copy_rows.h"
#include "connector/statement/parameter_types.h"
#include "connector/statement/direct.h"
#include "connector/statement/list_batch.h"
#include "connector/statement/native_run.h"
#include "connector/statement/record_set_columns.h"

namespace Poco::Data::PostgreSQL {
class SessionHandle;
}

namespace dbi {

using PostgresHandle = Poco::Data::PostgreSQL::SessionHandle;

// --- connection.cpp ---

// The value the session's last nextval() gave, whichever sequence (a serial
// column's included) it came from.
constexpr const char* kPostgresLastRowIdQuery = "SELECT lastval()";

// Waits for the server's answer to an empty query; false on any error or
// when the server does not answer within `timeoutSeconds`.
bool PostgresAlive(PostgresHandle& handle, int timeoutSeconds);

// True when the client library knows the connection is gone.
bool PostgresKnownBroken(PostgresHandle& handle);

// Rolls back an open (or aborted) transaction, and lets go of the server
// statements the session's statements left (statement_names.h), as a
// session given back to its pool must; true when the connection is idle
// afterwards.
bool PostgresRollBackOpen(PostgresHandle& handle);

// POCO 1.11 emulates manual-commit mode with one BEGIN, which the first
// COMMIT or ROLLBACK ends: in that mode a transaction is opened again
// whenever the connection is idle.  Nothing in auto-commit mode.
void PostgresKeepManualCommit(PostgresHandle& handle);

// True when the server holds the session's transaction as aborted (a
// statement in it failed).
bool PostgresTransactionAborted(PostgresHandle& handle);

// Whether the connection is inside a transaction (open or aborted),
// however it began; false when it is idle, broken or busy.
bool PostgresInTransaction(PostgresHandle& handle);

// What a new session of the plug-in needs: the server's notices dropped
// (libpq would print them on the host's standard error).
void PostgresSetUp(PostgresHandle& handle);

// --- statement.cpp ---
//
// POCO 1.11's PostgreSQL connector counts every "$<digits>" of the text as a
// parameter (StatementExecutor.cpp, countOfPlaceHoldersInSQLStatement), also
// inside string literals, quoted identifiers, dollar-quoted bodies and
// comments, and prepares the statement with that count: `SELECT '$2', $1`
// then wants two values where the server has one parameter.  The text made
// here hides those false markers from the connector's count while the
// server reads the same statement.

// The number of distinct `$n` parameters outside literals, identifiers and
// comments (distinct, as the connector counts them: `$1` twice is one).
std::size_t PostgresMarkerCount(std::string_view sql);

// The statement with every "$<digit>" that is not a parameter written so
// that the connector does not count it:
//   - in a string constant ('..', E'..', U&'..'), the constant is continued
//     after the `$` ('a$1' becomes 'a$' newline '1', which SQL reads as one
//     constant);
//   - a dollar-quoted body becomes an E'..' constant written the same way;
//   - a quoted identifier becomes its U&".." form, with `$` as \0024, and an
//     unquoted one is quoted so (lower-cased, as the server folds it);
//   - in a comment, a blank follows the `$`.
// Text without such a marker comes back unchanged.
std::string HidePostgresFalseMarkers(std::string_view sql);

// POCO 1.11's PostgreSQL connector prepares without parameter types
// (PQprepare with no paramTypes), so the server infers every parameter from
// where it stands: `SELECT $1` with 5 gives the text "5", and `$1 + $2`
// finds no operator for two unknowns.  Each marker `$n` whose value has a
// type the server should be told is written as `($n::type)`, which declares
// the parameter with that type: integers as int2, int4 or int8, reals as
// float4 or float8, bytes as bytea, booleans, dates, times and date-times
// as bool, date, time and timestamp.  Texts, untyped NULLs and markers
// beyond `types` stay as they are.
std::string DeclarePostgresParameterTypes(std::string_view sql, const ParameterTypes& types);

// The server's name of the type a parameter is declared with ("int4",
// "bytea", ...); null for the types it is left to infer.
const char* PostgresTypeName(Poco::Data::MetaColumn::ColumnDataType type);

// A kept statement lets go of what its last execution left on the client
// or the connection once its result is delivered: the result libpq holds
// until the statement runs again.
void ReleasePostgresPendingRows(Poco::Data::StatementImpl& impl);

// --- record_set.cpp ---

// Corrects the columns of a record set of a PostgreSQL statement in place.
void CorrectPostgresColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns);

// The type code a column of this type and modifier is read from the
// server's text as (TextToValue; kString: the text as it is) in place of
// the connector's reading; -1 for a column the connector reads right.
int PostgresTextType(Oid oid, int typmod);

// Why a uuid column is refused.
std::string PostgresUuidRefusal(const std::string& column);

// --- result_rows.cpp ---
//
// POCO 1.11's PostgreSQL statement executes with PQexecPrepared and keeps
// the whole text-format PGresult until the statement is executed again or
// destroyed; the record set holds the rows extracted from it, all of them
// or, under a limit or range, one slice.  The result is reached here so
// that a value the connector reads wrongly can be read again from the
// server's own text.

struct PostgresRows {
    const PGresult* result = nullptr;  // null when there is none (see problem)
    std::size_t first = 0;             // result row of the record set's row 0
    std::string problem;               // why there is no result to read
};

// The executed result of a statement whose record set has `rows` rows and
// `columns` columns, with the result row of the record set's first row.
// The result is null, with the reason, when the statement is not a
// PostgreSQL statement, has not executed, or its result does not match the
// record set's shape.  The answer holds until the statement executes again
// (which may continue a limited execution without a new result).
PostgresRows PostgresResultRows(const Poco::Data::Statement& stmt, std::size_t rows, std::size_t columns);

// --- direct.cpp ---

DirectResult RunPostgresDirect(PostgresHandle& handle, const std::string& sql);

// --- native_statement.cpp ---
//
// POCO 1.11's PostgreSQL statement prepares its text in one round trip
// (PQprepare, untyped), describes it in another, executes it in a third and
// deallocates it when it goes.  A statement made here runs natively instead
// where nothing the script reads changes by it: its first run sends Parse,
// Bind, Describe, Execute and Sync in one exchange under a name of its own,
// later runs only Bind, Describe, Execute and Sync; the rows are read from
// the server's text into the types the record set path delivers (the
// connector's types, corrected as record_set.cpp corrects them); the server
// statement is let go of when the statement goes (statement_names.h).  The connector's own
// execution stays for limits, lists, output parameters and COPY, and it
// never prepares when the native run answers.

// Statements on PostgreSQL sessions (connector/statement/new_statement.h).
Poco::Data::Statement NewPostgresStatement(const Connector& connector);

// The native run (connector/statement/native_run.h) of a statement made by
// NewPostgresStatement; nullopt for any other, or one the connector must run.
std::optional<NativeRun> RunPostgresNatively(Poco::Data::Statement& stmt, const Connector& connector,
                                             BindingCheck check);

// --- list_pipeline.cpp ---

// The rows of a statement bound to lists, in one pipeline
// (statement/list_batch.h); NotTaken, having changed nothing, for a
// statement that returns rows or a connection that is not ready for it.
ListBatchRun RunPostgresListPipeline(PostgresHandle& handle, const std::string& sql,
                                     Poco::Data::AbstractBindingVec& bindings);

// --- errors.cpp ---

// True for the one error of 1.11's StatementExecutor::execute() raised after
// it has freed the statement's stored result (the server's refusal); its
// other errors come before the result is touched.
bool PostgresResultFreedBy(const Poco::Exception& error);

// Integer parameters are declared as integers, which PostgreSQL will not
// take for a boolean; the script has no boolean to send instead.  What to
// write, for the server's refusal of one (empty for any other message).
std::string PostgresParameterTypeAdvice(const std::string& message);

// The connector's words (StatementExecutor::execute and ::prepare) for the
// server's refusal of an execution and of a text, each with the server's
// details as the connector gives them; and for a connection that failed
// under a statement.
std::unique_ptr<Poco::Exception> PostgresExecuteError(const PGresult* result);
std::unique_ptr<Poco::Exception> PostgresPrepareError(const PGresult* result, const std::string& sql);
std::unique_ptr<Poco::Exception> PostgresConnectionError(PGconn* conn);

// --- copy.cpp ---
//
// Bulk copy through libpq: COPY ... FROM STDIN in text form, and multi-row
// INSERT ... ON CONFLICT DO UPDATE for a merge.

// The target as the server resolves the name (bound, never spliced): no
// columns when there is no such table.  keys: the primary-key columns too.
CopyTarget ProbePostgresCopyTarget(PostgresHandle& handle, const std::string& name, bool keys);

// Creates the table from (name, type) pairs, types in PostgreSQL's terms,
// unless a table of that name exists.
void CreatePostgresCopyTable(PostgresHandle& handle, const std::vector<std::string>& parts,
                             const std::vector<std::pair<std::string, std::string>>& columns);

// Writes the rows; `written` counts the rows that stay written.
void WritePostgresCopy(PostgresHandle& handle, const CopyWrite& write, uint64_t& written);

}  // namespace dbi
