// Everything the rest of the connector asks of MySQL (MariaDB) sessions.
//
// Units: connection.cpp (liveness, transactions), statement.cpp (statements
// that read dates and times exactly), columns.cpp (a text's result columns,
// described before it runs), record_set.cpp (record set columns), direct.cpp
// (direct execution through the client library), list_array.cpp (lists
// as one array execution), native_run.cpp (statements run through the
// client library with buffers bound once), errors.cpp (what an error
// says), copy.cpp (bulk copy).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <Poco/Data/Statement.h>
#include <Poco/Data/StatementImpl.h>

#include "connector/connector.h"
#include "connector/copy/copy_rows.h"
#include "connector/statement/direct.h"
#include "connector/statement/execute.h"
#include "connector/statement/list_batch.h"
#include "connector/statement/native_run.h"
#include "connector/statement/record_set_columns.h"

struct st_mysql;
struct st_mysql_time;

typedef struct st_mysql_stmt MYSQL_STMT;

namespace dbi {

// --- connection.cpp ---

// The key the session's last insert generated.
constexpr const char* kMySqlLastRowIdQuery = "SELECT LAST_INSERT_ID()";

// True when the server answers a ping.
bool MySqlAlive(st_mysql* mysql);

// True when the client library knows the connection is gone.
bool MySqlKnownBroken(st_mysql* mysql);

// Rolls back an open transaction; true when none is open afterwards.
bool MySqlRollBackOpen(st_mysql* mysql);

// Whether the server reports a transaction open on the connection, however
// it began (SERVER_STATUS_IN_TRANS of the last answer).
bool MySqlInTransaction(st_mysql* mysql);

// --- statement.cpp ---
//
// Statements on MySQL sessions, which read dates, times and date-times
// exactly.  The connector reads them into the data layer's Date, Time and
// DateTime, which cannot hold MySQL's negative times, its times of 24 hours
// and more (TIME runs from -838:59:59 to 838:59:59) or its dates with day 0,
// and it drops the sign of a negative time without a word.  These
// statements report such columns to their record sets as text, which their
// extractor writes from the server's value in MySQL's own form; the
// record-set corrections read that text back into the column's type
// (connector/mysql/record_set.cpp), as dbi_exec_direct reads it.  Values
// extracted straight into a date, time or date-time (typed output targets)
// are refused naming the column when those types cannot hold them.  Every
// statement the plug-in runs on a MySQL session is made here
// (connector/statement/new_statement.h).

// A statement on a session of the MySQL connector (pooled or not).
Poco::Data::Statement NewMySqlStatement(const Connector& connector);

// The type code (kDate, kTime, kDateTime) of column `col` of a statement
// made by NewMySqlStatement whose record set holds it as MySQL's text; -1
// for any other column or statement.
int MySqlDateColumnKind(Poco::Data::StatementImpl& impl, std::size_t col);

// A kept statement lets go of what its last execution left on the client
// or the connection once its result is delivered: rows a limit left unread,
// which would put the connection out of sync for its next statement.
void ReleaseMySqlPendingRows(Poco::Data::StatementImpl& impl);

// True while the statement's last execution through the data layer has
// rows the client library has not read to their end.
bool MySqlRowsPending(Poco::Data::StatementImpl& impl);

// MySQL's text of a date, time or date-time (`kind`: kDate, kTime,
// kDateTime), as the text protocol sends it, with all six digits of the
// fraction: what the record-set path reads these columns back from.
std::string MySqlTimeText(const st_mysql_time& t, int kind);

// Where a statement made by NewMySqlStatement keeps what runs it natively
// (native_run.cpp); null for any other statement.
class MySqlNativeStatement;
std::shared_ptr<MySqlNativeStatement>* MySqlNativeSlotOf(Poco::Data::StatementImpl& impl);

// --- columns.cpp ---
//
// The result columns of a MySQL statement text, described by the server
// without executing it, and the refusal of the columns that POCO 1.11's
// MySQL connector cannot read.
//
// The connector knows no TIMESTAMP, YEAR, BIT, GEOMETRY or NULL-typed
// column and fails with a bare "unknown field type" that names none.
//
// The connector sizes each column's fetch buffer from the column's maximum
// length.  A column whose maximum length is 4294967295 (LONGTEXT, LONGBLOB,
// JSON, and expressions of that size such as CAST(x AS CHAR)) gets no
// buffer at all, and the first non-empty value it fetches is copied from a
// null pointer: the process crashes inside Statement::execute.  Nothing in
// the connector or the client library changes that size, so such a
// statement must be refused before it executes.

struct MySqlColumn {
    std::string name;
    int type = 0;                 // enum_field_types
    unsigned long length = 0;     // maximum display length
    unsigned charset = 0;         // 63: binary
    unsigned decimals = 0;
    unsigned flags = 0;
};

// The columns of the text's result (empty for a statement without one);
// none when the session is not a MySQL session or the server cannot
// prepare the text on its own.  The text is prepared, never executed.
std::optional<std::vector<MySqlColumn>> DescribeMySqlColumns(const Connector& connector, const std::string& sql);

// The declared precision of a DECIMAL column (its digits), from its
// display length; -1 for a column of another type.
int MySqlDecimalPrecision(const MySqlColumn& column);

// The columns of the result of a statement the client library has
// prepared (empty for a statement without one).
std::vector<MySqlColumn> PreparedMySqlColumns(MYSQL_STMT* stmt);

// The same for the statement a statement of the MySQL connector prepared
// for its run, from the client library's copy of the server's description
// (no round trip); none for a statement of another connector or one not
// prepared (statement.cpp).
std::optional<std::vector<MySqlColumn>> MySqlPreparedColumnsOf(Poco::Data::StatementImpl& impl);

// Throws Poco::Data::DataException "column <name>: ..." for the first
// column that the connector would crash on or cannot read, with what to
// select instead.  A statement made by NewMySqlStatement checks the columns
// of the statement it prepared for the run, before it executes, so that
// no text is prepared twice.
void RefuseUnreadableMySqlColumns(const std::vector<MySqlColumn>& columns);

// --- record_set.cpp ---

// The character set number of MySQL's "binary" collation: a BLOB or
// VARBINARY column in it holds bytes; any other makes the column text.
constexpr unsigned kMySqlBinaryCharset = 63;

// Corrects the columns of a record set of a MySQL statement in place.
void CorrectMySqlColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns);

// --- direct.cpp ---

DirectResult RunMySqlDirect(st_mysql* mysql, const std::string& sql);

// --- list_array.cpp ---

// The rows of a statement bound to lists as one array execution
// (statement/list_batch.h); NotTaken, having written nothing, for whatever
// the array cannot carry or the server refused.
ListBatchRun RunMySqlListArray(st_mysql* mysql, const std::string& sql, Poco::Data::AbstractBindingVec& bindings);

// --- native_run.cpp ---
//
// Statements with one row of input values and no limit run through the
// client library's prepared-statement calls on a handle the statement
// keeps, with result buffers bound once: one round trip per call, the rows
// read straight from the buffers (connector/statement/native_run.h).

// nullopt, with nothing done, for what it does not run.
std::optional<NativeRun> RunMySqlNatively(Poco::Data::Statement& stmt, const Connector& connector,
                                          BindingCheck check);

// --- errors.cpp ---
//
// The text of a MySQL error, with advice where the server's alone misleads.

// mysql_error(), and for a syntax error in a text of several statements
// the reason: sessions run one statement per call (multi-statements stay
// off, so that a parameter can never smuggle a second statement in).
std::string MySqlErrorText(st_mysql* mysql, const std::string& sql);

// What follows the server's text of error number `error` for `sql`: the
// reason above for a syntax error in a text of several statements, else
// nothing.  Direct execution and prepared statements both add it.
std::string MySqlSeveralStatementsAdvice(unsigned int error, const std::string& sql);

// --- copy.cpp ---
//
// Bulk copy through the client library: prepared multi-row INSERTs of up to
// 1,000 rows (under the server's placeholder limit), and INSERT ... ON
// DUPLICATE KEY UPDATE c = VALUES(c) for a merge.

// The target as the server resolves the name, read from
// information_schema with the name bound; no columns when there is none.
CopyTarget ProbeMySqlCopyTarget(st_mysql* mysql, const std::vector<std::string>& parts, bool keys);

// Creates the table from (name, type) pairs, types in MySQL's terms.
void CreateMySqlCopyTable(st_mysql* mysql, const std::vector<std::string>& parts,
                          const std::vector<std::pair<std::string, std::string>>& columns);

// Writes the rows; `written` counts the rows that stay written.
void WriteMySqlCopy(st_mysql* mysql, const CopyWrite& write, uint64_t& written);

}  // namespace dbi
