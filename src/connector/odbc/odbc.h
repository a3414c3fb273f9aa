// Everything the rest of the connector asks of ODBC sessions, whichever
// driver they reach.
//
// Units: connection.cpp (liveness, transactions, set-up), statement.cpp
// (statements that read exactly), record_set.cpp (record set columns),
// direct.cpp (direct execution on a statement handle of its own),
// catalogue.cpp (the catalogue functions), errors.cpp (what an error
// says); and, because ODBC drivers differ more than servers do, the units
// named in each section below.  Internal to the
// folder: binary_extractor.h, statement_handle.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include <Poco/Data/Statement.h>
#include <Poco/Data/StatementImpl.h>
#include <Poco/Nullable.h>
#include <Poco/UTFString.h>

#include "connector/connector.h"
#include "connector/copy/copy_rows.h"
#include "connector/statement/catalog.h"
#include "connector/statement/direct.h"
#include "connector/statement/native_run.h"
#include "connector/statement/per_row_count.h"
#include "connector/statement/record_set_columns.h"
#include "connector/statement/result_source.h"

namespace dbi {

// --- errors.cpp ---

// One diagnostic record of the connector's error text.
struct OdbcDiagnostic {
    std::string state;    // SQLSTATE
    std::string native;   // the driver's native error code, as written
    std::string message;  // the driver's words, on one line
};

// The records of the connector's multi-line diagnostic dump ("SQLSTATE =
// ..., Native Error Code = ..., message"), in order; none in other texts.
std::vector<OdbcDiagnostic> OdbcDiagnostics(std::string_view text);

// The text on one line: what the plug-in said before the dump, then each
// record's words with its SQLSTATE ("...; ..."); a text without records
// with its line breaks as spaces.
std::string OdbcReadableText(const std::string& text);

// OdbcReadableText of a failed connect, and for a data source name the
// driver manager does not know (IM002) which DSN and where to look.
std::string OdbcConnectText(const std::string& text, const std::string& connectionString);

// The message of a statement stopped at its time-out, with the driver's own.
std::string QueryTimeoutMessage(int seconds, const std::string& driverText);

// True when a driver's text says its statement was stopped at its time-out
// (the server's words for it: MariaDB's and PostgreSQL's).
bool OdbcSaysStoppedAtTimeout(const std::string& driverText);

// True when a driver's text answers COMMIT or ROLLBACK with nothing open
// (SQLite's words; PostgreSQL and MariaDB accept them then).
bool OdbcSaysNoTransaction(const std::string& driverText);

// --- connection.cpp ---

// True when the driver reports the connection dead.
bool OdbcKnownBroken(SQLHDBC dbc);

// True when the connection answers a query within `timeoutSeconds` (for the
// drivers of the databases the plug-in knows; others are trusted).
bool OdbcAlive(SQLHDBC dbc, const Connector& connector, int timeoutSeconds);

// Ends manual-commit mode's transaction, and rolls back one begun in SQL
// text under auto-commit; true when the driver's own end succeeded.
bool OdbcRollBackOpen(SQLHDBC dbc);

// Rolls back manual-commit mode's transaction only (before a close).
bool OdbcRollBackManualCommit(SQLHDBC dbc);

// In auto-commit mode, where commit and rollback of the data layer do
// nothing, ends a transaction SQL text began with COMMIT or ROLLBACK.
void OdbcEndTransactionOpenedInSql(SQLHDBC dbc, bool commit);

// psqlODBC: marks the transaction a script began on the server, so that a
// later commit can tell whether the server still holds it; false when the
// mark could not be written.
bool OdbcMarkTransactionBegun(SQLHDBC dbc);

// psqlODBC: true when the transaction marked by OdbcMarkTransactionBegun
// is aborted or has ended since.
bool OdbcTransactionMarkLost(SQLHDBC dbc);

// What a new session of the plug-in needs: values read piecewise (no
// automatic extraction into bound buffers).
void OdbcSetUp(Poco::Data::Session& session);

// --- driver_reads.cpp ---
//
// How each ODBC driver gets column values wrong, answered once per
// statement from the driver's product name (internal to connector/odbc/).

struct OdbcDriverReads {
    // Dates, times and time stamps are read as the driver's text and
    // checked, instead of its date structures: psqlODBC puts today's date
    // in place of 'infinity' and of years past 9999 and drops the era of BC
    // dates; the SQLite driver reports a text it cannot parse ('soon') as
    // NULL.
    bool datesAsText = false;
    // psqlODBC writes 'infinity' time stamps as 9999-12-31 23:59:59, which
    // cannot be told from that second itself.
    bool infinityAsLastSecond = false;
    // MariaDB Connector/ODBC drops the sign of a negative TIME in its time
    // structure (-10:00:00 arrives as 10:00:00) and cannot put one of 24
    // hours or more in it; its text has both.  (psqlODBC's text would not
    // fit the bound buffers it sizes for times: its 24:00:00, which the
    // connector cannot take from the time structure, is refused instead.)
    bool timesAsText = false;
    // MariaDB Connector/ODBC ends wide (UTF-16) text at its first NUL
    // character; its narrow reads give the whole UTF-8 text.
    bool wideTextCutAtNul = false;
    // The SQLite driver hands REAL values over through a text of 15
    // significant digits (0.1+0.2 arrives as 0.3).
    bool roundsDoubles = false;
    // The SQLite driver reports a date, time or time stamp it cannot parse
    // ('soon') as NULL, so a NULL in its date structures may be a text.
    bool unreadableDatesAsNull = false;
    // The SQLite driver reads SMALLINT and TINYINT as 16 and 8 bits (and
    // INTEGER as 32 without BigInt=1), although SQLite keeps 64 in them.
    bool cutsNarrowIntegers = false;
};

// From the product the driver reports (Connector::dbms, or asked of dbc).
OdbcDriverReads OdbcDriverReadsOf(const std::string& dbms);
OdbcDriverReads OdbcDriverReadsOf(SQLHDBC dbc);

// The refusals of what those drivers got wrong (Poco::Data::DataException
// naming the column), the same for record sets and dbi_exec_direct.
[[noreturn]] void RefuseInfinityStandIn(const std::string& column);
[[noreturn]] void RefuseRoundedDouble(const std::string& column);
[[noreturn]] void RefuseDateThatMayBeText(const std::string& column);

// --- native_run.cpp ---
//
// Statements whose result reads exactly in blocks of rows bound to arrays
// run here instead of through the data layer (connector/statement/native_run.h).

std::optional<NativeRun> RunOdbcNatively(Poco::Data::Statement& stmt, const Connector& connector,
                                         BindingCheck check);

// --- query_timeout.cpp ---
//
// A statement's query time-out on every ODBC driver.
//
// psqlODBC and the SQLite driver honour SQL_ATTR_QUERY_TIMEOUT.  MariaDB
// Connector/ODBC accepts the attribute and ignores it: a statement runs to
// its end however long that takes.  Its SQLCancel cannot stand in from
// another thread either: it unlocks the connection's mutex, which the
// executing thread holds.  So for that driver the server is told the
// limit: MariaDB's max_statement_time (MySQL's max_execution_time, which
// covers SELECTs only) is set for the one statement and put back after it.
// A statement the server stops fails with its own error, which
// QueryTimeoutMessage turns into the plug-in's message.

class OdbcQueryTimeout {
public:
    // Sets the attribute on `statement` (seconds; 0 or less: none) and,
    // where the driver ignores it, the server's limit on `connection`.
    // Construct it right before the execution; it puts the server's limit
    // back when it goes, after the results were read.  dbms is the
    // product the driver reports (Connector::dbms).
    OdbcQueryTimeout(SQLHDBC connection, SQLHSTMT statement, int seconds, const std::string& dbms);
    ~OdbcQueryTimeout();
    OdbcQueryTimeout(const OdbcQueryTimeout&) = delete;
    OdbcQueryTimeout& operator=(const OdbcQueryTimeout&) = delete;

    // True when `driverText` reports a statement stopped at its time-out.
    bool stopped(const std::string& driverText) const;
    int seconds() const { return seconds_; }

private:
    SQLHDBC connection_;
    int seconds_;
    const char* restore_ = nullptr;  // the statement that puts the server's limit back
};

// --- statement.cpp ---

// Room for an empty binary parameter: drivers read a null buffer as NULL.
struct OdbcEmptyBinaryRoom {
    unsigned char byte = 0;
    SQLLEN length = 0;
};

// Binds an empty binary value at `pos` (from 0) of an ODBC statement
// handle, in `room`, which must outlive the execution.
void BindEmptyOdbcBinary(void* statement, std::size_t pos, OdbcEmptyBinaryRoom& room);
//
// Statements on ODBC sessions, which read binary values whole when they
// read piecewise (connector/odbc/binary_extractor.h), and TIME columns as
// the driver's text where its time structure cannot hold them
// (driver_reads.h, timesAsText); in all else they are the connector's own.
// Every statement the plug-in runs on an ODBC session is made here
// (connector/statement/new_statement.h).

// A statement on a session of the ODBC connector (pooled or not).
Poco::Data::Statement NewOdbcStatement(const Connector& connector);

// The product the driver of a statement made by NewOdbcStatement reports
// (Connector::dbms when it was made); null for any other statement.
const std::string* OdbcStatementDbms(const Poco::Data::StatementImpl& impl);

// Whether column `col` of a statement made by NewOdbcStatement is a TIME
// column its record set holds as the driver's text.
bool OdbcReadsTimeAsText(Poco::Data::StatementImpl& impl, std::size_t col);

// Binds the parameters of a compiled statement made by NewOdbcStatement and
// executes it, as the connector's own execution does before it reads a row
// (the same errors); the result stays on its handle, unread.  False, with
// nothing done, for any other statement.
bool ExecuteOdbcBound(Poco::Data::StatementImpl& impl);

// A kept statement lets go of what its last execution left on the client
// or the connection once its result is delivered: its cursor, which holds
// rows a limit left unread.
void ReleaseOdbcPendingRows(Poco::Data::StatementImpl& impl);

// The columns the driver says the statement's current result has (the
// connector counts them only when it prepares); none for a statement that
// is not an ODBC one.
std::optional<std::size_t> OdbcResultColumnCount(Poco::Data::StatementImpl& impl);

// --- statement_timeout.cpp ---
//
// The query time-out of a statement the data layer executes on ODBC.
//
// POCO sets the session's "queryTimeout" on each ODBC statement it makes,
// which MariaDB's driver ignores; the server's limit of odbc/query_timeout.h
// covers that driver here as it covers direct execution.

// The time-out of the statement's next execution, or null where there is
// none (no time-out set, or not an ODBC statement).
// connector is what ConnectorOf answered for the statement's session.
std::unique_ptr<OdbcQueryTimeout> LimitOdbcStatement(Poco::Data::StatementImpl& impl, const Connector& connector);

// --- param_status.cpp ---
//
// Which row of a parameter array an ODBC execution failed on.
//
// A statement bound to arrays (all rows in one execution) reports one
// error for the whole array.  Drivers that fill a status per parameter row
// tell the row that failed and the rows that ran before it; others only
// how many rows they ran (the SQLite driver stops at the failing row;
// MariaDB's runs the array as one statement, all or nothing, and says 0).

class OdbcParamStatus {
public:
    // Null unless the statement is an ODBC statement bound to arrays.  The
    // room stays set on the statement until the watch goes.
    static std::unique_ptr<OdbcParamStatus> Watch(Poco::Data::StatementImpl& impl);
    ~OdbcParamStatus();
    OdbcParamStatus(const OdbcParamStatus&) = delete;
    OdbcParamStatus& operator=(const OdbcParamStatus&) = delete;

    // After a failed execution: the first row the driver marked failed and
    // the rows it ran before it, or the rows it ran; none when the driver
    // said nothing.
    std::optional<ListRowFailure> Failed() const;

private:
    OdbcParamStatus(SQLHSTMT handle, std::size_t rows);

    SQLHSTMT handle_;
    std::vector<SQLUSMALLINT> status_;  // SQL_PARAM_*
    SQLULEN processed_ = kUnset;
    static constexpr SQLULEN kUnset = ~SQLULEN{0};
};

// --- row_count.cpp ---
//
// The rows an ODBC execution affected, asked of the driver.
//
// POCO 1.11's ODBC connector keeps the first count it reads
// (ODBCStatementImpl::affectedRowCount caches it while it is not 0), so a
// statement run row by row reports the first row's count for every row:
// UPDATE ... WHERE k >= ? AND s = ? for two rows that change 1 and 0 rows
// reports 2.  And a bulk-bound execution answers the number of parameter
// rows sent: an UPDATE ... WHERE k >= ? run for {1, 3, 5} over three rows
// reports 3 where 4 rows changed.  The drivers know: SQLRowCount gives the
// last execution's count; for an array of parameters MariaDB Connector/ODBC
// and the SQLite driver give the total there, psqlODBC the first parameter
// row's count and each further row's as a result of its own, read with
// SQLMoreResults.

// The driver's count for the statement's last execution; none for a
// statement of another connector or with result columns.
std::optional<std::size_t> OdbcRowCount(Poco::Data::StatementImpl& impl);

// The affected rows of a bulk-bound ODBC statement without result columns,
// summed over its parameter rows; read once after the execution.  None for
// any other statement.
std::optional<std::size_t> OdbcBulkRowCount(Poco::Data::StatementImpl& impl);

// --- text_binding.cpp ---
//
// Texts bound to an ODBC statement at their own length.
//
// POCO 1.11's ODBC binder sizes a text parameter by what the driver
// reports, not by the text:
//   - a single text, and each row of a list run row by row, is refused
//     ("Error binding column 1 size=256, max size=255)") when it is longer
//     than the COLUMN_SIZE that SQLGetTypeInfo gives the driver's SQL_CHAR
//     type, 255 on psqlODBC, MariaDB Connector/ODBC and the SQLite driver
//     (Binder::bind(std::string) passes the text's length to
//     getColSizeAndPrecision, Binder.cpp:111 and :476-481);
//   - a list bound as one array gives each element the room of the
//     parameter's described size (bindImplContainerString and
//     bindImplContainerUTF16String in Binder.h, sized by
//     getColumnOrParameterSize, Binder.cpp:527-570: SQLDescribeCol, else
//     SQLDescribeParam) and refuses a longer element
//     ("SQLBindParameter(std::vector<std::string>)"): psqlODBC describes a
//     VARCHAR(400) parameter with 255, the SQLite driver any with 65535.
// These bindings hand the driver each text with SQLBindParameter at its own
// length in bytes (so NUL bytes travel too), as SQL_LONGVARCHAR or
// SQL_WLONGVARCHAR like the binder, an array with room for its longest
// element.  A NULL element (a Nullable list, always row by row) goes with
// SQL_NULL_DATA.

// One text, owned by the binding.
void AddOdbcText(Poco::Data::Statement& stmt, std::string value);
void AddOdbcText(Poco::Data::Statement& stmt, Poco::UTF16String value);

// One text per row from `values`, which `owner` keeps alive: one array
// (`bulk`, for sessions with the bulk capability) or row by row.
void AddOdbcTexts(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner,
                  const std::vector<std::string>& values, bool bulk);
void AddOdbcTexts(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner,
                  const std::vector<Poco::UTF16String>& values, bool bulk);

// Lists holding NULLs, row by row.
void AddOdbcTexts(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner,
                  const std::vector<Poco::Nullable<std::string>>& values);
void AddOdbcTexts(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner,
                  const std::vector<Poco::Nullable<Poco::UTF16String>>& values);

// --- describe.cpp ---
//
// What an ODBC driver says about the columns of a result.

struct OdbcColumnInfo {
    std::string name;                    // as the narrow call gives it
    SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;  // as the narrow call gives it
    // As the wide call gives it: to the narrow call the driver manager
    // reports a Unicode driver's wide character types as narrow ones.
    SQLSMALLINT wideType = SQL_UNKNOWN_TYPE;
    SQLULEN size = 0;                    // characters of a text type, digits of a numeric
    SQLSMALLINT scale = 0;
    bool isUnsigned = false;
};

// The result columns of a prepared or executed statement handle; throws
// the connector's StatementException when the driver cannot describe one.
std::vector<OdbcColumnInfo> DescribeOdbcResult(SQLHSTMT stmt);

// The result columns of a text, prepared on a statement handle of its own
// and never executed (the connector keeps neither a column's SQL type nor
// its statement handle in reach).  Empty when the driver cannot prepare or
// describe the text.
std::vector<OdbcColumnInfo> DescribeOdbcColumns(SQLHDBC dbc, const std::string& sql);

// The parameter markers the driver finds in a text (prepared on a handle of
// its own, then SQLNumParams); unknown when it cannot prepare the text
// without running it.
std::optional<std::size_t> OdbcParameterCount(SQLHDBC dbc, const std::string& sql);

// The product name the driver reports (SQL_DBMS_NAME), empty when unknown.
std::string OdbcDbmsName(SQLHDBC dbc);

// --- record_set.cpp ---

// Corrects the columns of a record set of an ODBC statement in place.
void CorrectOdbcColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns);

// --- record_set_text.cpp ---
//
// Text columns of ODBC record sets (internal to connector/odbc/).

// Gives a text column a reader that undoes the connector's piecewise
// reading, or refuses it when bound buffers may have cut its values.
// info is null when the driver could not describe the statement.
void CorrectOdbcText(RecordSetParts& parts, std::size_t col, const OdbcColumnInfo* info, SourceColumn& column);

// True when the session's statements read text into bound buffers
// ("autoExtract" on), false when piecewise.
bool OdbcReadsTextBound(Poco::Data::Session& session);

// The session's "maxFieldSize": the most bytes of text a value is given
// room for.
std::size_t OdbcMaxFieldSize(Poco::Data::Session& session);

// The text a piecewise read delivered, without the terminating NULs the
// connector kept from each piece.
std::string JoinOdbcTextPieces(const std::string& read);

// --- result_reader.cpp ---
//
// One result of an ODBC statement handle read into memory, with the value
// types and column data type codes every ODBC reading of the plug-in
// delivers (internal to connector/).

// Describes the handle's current result and fetches all its rows (ODBC
// cannot tell a result's row count in advance).  The handle is left after
// the last row, ready for SQLMoreResults.  Throws the connector's
// StatementException for a driver error, DataException for a value the
// driver got wrong (odbc/driver_reads.h).
std::unique_ptr<ResultSource> ReadOdbcResult(SQLHSTMT h, const OdbcDriverReads& reads);

// Column `col` (from 1) of the handle's current row as the driver's narrow
// text, read whole in pieces however long it is; false for NULL.  Throws
// the connector's StatementException for a driver error.
bool ReadOdbcText(SQLHSTMT h, SQLUSMALLINT col, std::string& out);

// --- direct.cpp ---

// dbms: the product the driver reports (Connector::dbms).
DirectResult RunOdbcDirect(SQLHDBC dbc, const std::string& dbms, const std::string& sql, int queryTimeout);

// --- catalogue.cpp ---
//
// The catalogue functions (SQLTables, SQLColumns, SQLPrimaryKeys,
// SQLForeignKeys, SQLProcedures, SQLProcedureColumns) on a statement handle
// of the connection's own, narrow calls.  Where the caller means "all", the
// argument is a null pointer: the drivers read an empty text each their own
// way (SQLTables with empty table and type texts lists nothing on psqlODBC
// and the SQLite driver and every table of every database on MariaDB's;
// SQLProcedureColumns with an empty column name lists nothing on all
// three).  Every successful return, with information or not, fetches to the
// end; texts are read whole, however long the driver's fixed-size columns
// say they are.

CatalogRows ReadOdbcCatalog(SQLHDBC dbc, CatalogKind kind, const CatalogPatterns& patterns);

// --- copy.cpp ---
//
// Bulk copy through the driver: the target read from the catalogue
// (SQLColumns, SQLPrimaryKeys), names quoted with the driver's identifier
// quote, and one prepared INSERT executed with column-wise parameter
// arrays, a chunk of rows at a time (row by row where the driver takes no
// arrays).  NULL goes with the column's own SQL type.  Merge and table
// creation speak the dialect of the database behind the driver.

// The database behind the driver, as the copy needs to know it.
enum class OdbcCopyDbms { PostgreSQL, MySQL, SQLite, SqlServer, Other };
OdbcCopyDbms OdbcCopyDbmsOf(const Connector& connector);

// How many parts a table name may have (catalog.schema.table on SQL Server).
std::size_t OdbcCopyNameParts(const Connector& connector);

// The target as the catalogue describes it; no columns when there is none.
CopyTarget ProbeOdbcCopyTarget(const Connector& connector, const std::vector<std::string>& parts, bool keys);

// Creates the table from (name, type) pairs unless the catalogue knows it.
void CreateOdbcCopyTable(const Connector& connector, const std::vector<std::string>& parts,
                         const std::vector<std::pair<std::string, std::string>>& columns);

// Writes the rows; `written` counts the rows that stay written.
void WriteOdbcCopy(const Connector& connector, const CopyWrite& write, uint64_t& written);

// --- copy_columns.cpp ---
//
// The target's columns from its SQLColumns rows (no driver involved).

// One column per row, in row order: the copy's type from DATA_TYPE (and
// TYPE_NAME where drivers report less), nullable unless NULLABLE says
// SQL_NO_NULLS (unknown counts as nullable).  On SQL Server the types of
// OdbcMssqlTypeOverrides replace the reported ones.
std::vector<CopyTargetColumn> OdbcCopyColumns(const std::vector<CatalogRow>& rows, OdbcCopyDbms dbms);

// SQL Server drivers of old report date, time and datetime2 columns as
// text and ntext as a plain wide text: the type the catalogue's TYPE_NAME
// imposes on each such column (the first row of a name wins; rows lacking
// a text COLUMN_NAME or TYPE_NAME are passed over).  Keys are column names,
// compared ignoring case.
struct OdbcNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
std::map<std::string, int32_t, OdbcNameLess> OdbcMssqlTypeOverrides(const std::vector<CatalogRow>& rows);

// The SQL type a column's parameter is bound with, its NULLs included: the
// column's own as the catalogue reported it (a NULL bound as any other type
// is refused by drivers for binary, image and xml columns), else what the
// values are (`wide`: texts go as UTF-16).
SQLSMALLINT OdbcCopyParameterType(const CopyTargetColumn& column, CopyStorage storage, bool wide);

// Whether a column's texts go to the driver as UTF-16 (SQL_C_WCHAR), which
// every Unicode driver takes whatever the client's character set, rather
// than as their bytes: for wide (Unicode) columns, and for all when the
// session's "dbEncoding" is exactly "UTF-8".
bool OdbcCopyTextIsWide(const CopyTargetColumn& column, const std::string& dbEncoding);

// --- bigint_option.cpp ---
//
// The SQLite ODBC driver's BigInt option in an ODBC URL's connection string
// (connector/connection/url_amendment.h says why sessions get it).

// true when the ODBC connection string of url names the BigInt option.
bool names_bigint(const std::string& url);
// url with ";BigInt=1" appended to its connection string.
std::string with_bigint(const std::string& url);

// --- native_sql_room.cpp ---
//
// The SQLite ODBC driver's SQLNativeSql writes a terminating NUL into its
// *input* text, at the position of the output buffer's last byte
// (`sqlin[sqlMax - 1] = '\0'`).  POCO 1.11 calls SQLNativeSql for the text
// of its error message whenever a statement fails (ODBCStatementImpl::
// checkError -> nativeSQL), with an output buffer twice the size of the
// text: so every failed statement on that driver wrote a zero byte past the
// end of a heap block, and the process crashed some time later.
//
// The repair re-points POCO's ODBC library's import of SQLNativeSql to a
// function that hands the driver a copy of the text with room up to the
// output size.  The driver manager and the other drivers see the same call
// as before.

// SQLNativeSql with the input copied into a buffer of at least the output's
// size (plus one byte); what POCO's ODBC library calls once the repair is in.
SQLRETURN SQL_API NativeSqlWithRoom(SQLHDBC connection, SQLCHAR* text, SQLINTEGER textLength, SQLCHAR* out,
                                    SQLINTEGER outCapacity, SQLINTEGER* outLength);

// Installs the repair; called once at start-up, before any ODBC statement
// runs.  Returns false when it could not be installed (POCO's ODBC library
// not loaded, or a processor whose relocations are not known).
bool GiveNativeSqlTextRoom() noexcept;

}  // namespace dbi
