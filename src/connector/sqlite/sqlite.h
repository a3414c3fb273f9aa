// Everything the rest of the connector asks of SQLite sessions.
//
// Units: connection.cpp (a session's open transaction), statement.cpp
// (statements that read every value exactly; exact_extractor.h their
// reader), native_run.cpp (running them on SQLite itself), record_set.cpp
// (their columns), errors.cpp (messages), text_rows.cpp (lists of texts bound in
// place), type_map.cpp (the connector's integer types), copy.cpp (bulk
// copy).  SQLite has no direct execution: a text runs as a statement of
// statement.cpp.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <Poco/Data/AbstractBinder.h>
#include <Poco/Data/SessionImpl.h>
#include <Poco/Data/Statement.h>
#include <Poco/Data/StatementImpl.h>

#include "connector/connector.h"
#include "connector/copy/copy_rows.h"
#include "connector/statement/native_run.h"
#include "connector/statement/record_set_columns.h"

struct sqlite3;
struct sqlite3_stmt;

namespace dbi {

// --- connection.cpp ---

// The key the session's last insert generated.
constexpr const char* kSqliteLastRowIdQuery = "SELECT last_insert_rowid()";

// Rolls back a transaction the connection has open (begun in SQL or by the
// data layer); true when none is open afterwards.
bool SqliteRollBackOpen(Poco::Data::SessionImpl* impl);

// Whether the connection is out of auto-commit mode, that is inside a
// transaction however it began; false for a session of another connector.
bool SqliteInTransaction(Poco::Data::SessionImpl* impl);

// --- statement.cpp ---
//
// SQLite types values, not columns: a column declared INT may hold a real
// or a text, and an expression or an untyped column has no declared type
// at all.  POCO 1.11's SQLite connector reads by the declared type alone:
// it types expressions and untyped columns as text (reals then keep 15
// digits), cuts text at its first NUL byte, and reads a text in an INT
// column as 0.  A statement made here reads each value by the storage
// class SQLite reports for it:
//   - columns the connector reads as text arrive as tagged values
//     (value.h) carrying their storage class and exact content; the
//     record-set conversion decides the column's type from them;
//   - a value in an integer, boolean or real column that cannot be read as
//     that type without loss is refused with a DataException naming the
//     column, instead of being read as 0 or cut.
// Every statement the plug-in runs on a SQLite session must be made here
// (connector/statement/new_statement.h); record sets of other SQLite
// statements are refused by the conversion.

// A statement on a session of the SQLite connector (pooled or not); refused
// when the connector's integer types could not be widened at start-up.
Poco::Data::Statement NewSqliteStatement(const Connector& connector);

// True when the statement was made by NewSqliteStatement.
bool IsExactSqliteStatement(const Poco::Data::StatementImpl& impl);

// A statement run again keeps its prepared form.  When the schema changed
// in between so that its result columns are no longer those it was
// prepared with, the execution is refused with this message instead of
// reading the columns wrongly; the statement then has to be made again.
constexpr const char* kSqliteTableChangedUnderIt =
    "the table changed under a prepared statement: its result columns are no longer those it was prepared with; "
    "prepare the statement again";

// Before it binds anything, a statement made here compares the values
// bound with the markers of its whole text (CheckMarkerCount of
// connector/statement/binding_check.h), counted when its first SQL
// statement compiles.

// Markers of every SQL statement of a text on `db`, counted as SQLite binds
// them (the highest parameter index of each): those of `first`, the text's
// first SQL statement as SQLite prepared it to run (null for a text of
// comments), and those of `rest`, the text after it, which is prepared
// only to be counted, and only when there is one.  Unknown when a part of
// the rest does not prepare yet (it may need a table an earlier part
// creates).
std::optional<std::size_t> SqliteMarkerCount(sqlite3* db, sqlite3_stmt* first, const std::string* rest);

// Binds an empty BLOB at `pos` of a SQLite statement's binder: the
// connector binds NULL for it.
void BindEmptySqliteBlob(Poco::Data::AbstractBinder& binder, std::size_t pos);

// A kept statement lets go of what its last execution left on the client
// or the connection once its result is delivered: a statement a limit
// paused keeps a read transaction open until it is reset.
void ReleaseSqlitePendingRows(Poco::Data::StatementImpl& impl);

// --- native_run.cpp ---
//
// A statement made by NewSqliteStatement whose text is one SQL statement,
// bound to one row of input values and read without a limit, runs on a
// sqlite3_stmt of its own, prepared on its first native run and kept with
// it: its values are bound through the connector's binder, its rows read
// by the statement's exact extractor into a compact result, and its
// columns typed as its record set would type them.  The data layer's
// execution machinery (row buffers remade on every run, the record set)
// is left out.  Everything else, and the first report of a text that does
// not prepare, goes through the data layer.

class SqliteNativeStatement;
struct SqliteNativeStatementDeleter {
    void operator()(SqliteNativeStatement* native) const noexcept;
};
using SqliteNativeStatementPtr = std::unique_ptr<SqliteNativeStatement, SqliteNativeStatementDeleter>;

// What a native run works with, kept by the statement (statement.cpp).
struct SqliteNativeParts {
    sqlite3* db;
    SqliteNativeStatementPtr& kept;  // null until the first native run
    bool& columnsChanged;            // refused for good: shared with the data layer's runs
};
// Nothing for a statement not made by NewSqliteStatement, or whose session is closed.
std::optional<SqliteNativeParts> SqliteNativePartsOf(Poco::Data::StatementImpl& impl);

// RunNatively's SQLite case (connector/statement/native_run.h).
std::optional<NativeRun> RunSqliteNatively(Poco::Data::Statement& stmt, const Connector& connector,
                                           BindingCheck check);

// --- record_set.cpp ---

// Corrects the columns of a record set of a SQLite statement in place.
void CorrectSqliteColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns);

// The type of a column read as tagged values (value.h), from the storage
// classes of its non-NULL values: the narrowest type that holds them all
// exactly (record_set.cpp says which).  Record sets and native runs
// decide alike through it.
class SqliteStorageMix {
public:
    void add(const std::string& tagged);
    int columnType() const;  // a code of connector/values/column_type.h

private:
    bool integers_ = false, reals_ = false, texts_ = false, blobs_ = false, wideIntegers_ = false;
};

// A non-NULL tagged value as a column of `type` (SqliteStorageMix's
// answer for its column) delivers it.
Poco::Dynamic::Var SqliteTaggedValue(int type, const std::string& tagged);

// --- errors.cpp ---
//
// POCO 1.11's SQLite connector builds its exceptions from SQLite's message
// twice over (Utility::throwException passes sqlite3_errmsg as both the
// message and its argument), so a script read
// `near "x": syntax error: near "x": syntax error`.

// The message said once, when it was said twice; otherwise as it is.
std::string SqliteErrorSaidOnce(const std::string& message);

// --- text_rows.cpp ---
//
// The SQLite connector binds every text with SQLITE_TRANSIENT, so SQLite
// copies each one for each row it inserts.  A list that lives as long as
// its binding is bound in place (SQLITE_STATIC) instead.  Once the
// statement has run, its parameters are cleared, so that no pointer into
// the list stays with SQLite beyond the execution that bound it.

// One text per row from `values`, which `owner` keeps alive.
void AddSqliteTextRows(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner,
                       const std::vector<std::string>& values);

// After an execution of a SQLite statement: forgets texts bound in place.
void ReleaseSqliteTextRows(Poco::Data::StatementImpl& impl);

// --- type_map.cpp ---
//
// SQLite keeps every integer as a signed 64-bit value, whatever type a
// column was declared with.  POCO 1.11's SQLite connector maps declared
// types such as INT, SMALLINT or INT8 to narrower integers and reads them
// with sqlite3_column_int, which silently cuts 5000000000 to 705032704.
// POCO 1.11 offers no call to change the connector's type map, so the map
// is widened once, at start-up: every signed or unsigned integer type
// narrower than 64 bits reads as a 64-bit integer.

// Widens the map; called once by PKG_Init, before any statement of the
// plug-in can run (statements read the map without a lock).  Later calls
// return the first call's answer.
bool WidenSqliteIntegerTypes() noexcept;

// true once the map has been widened; SQLite statements are refused otherwise.
bool SqliteIntegersWidened();

// --- copy.cpp ---
//
// Bulk copy through the SQLite library itself: one prepared INSERT per run
// of rows, reused for each row, in one transaction per chunk.

// The target as SQLite resolves the name (ignoring case, in the schema
// given or the first that has it); null columns when there is no such table.
// keys: the primary-key columns as well.
CopyTarget ProbeSqliteCopyTarget(Poco::Data::SessionImpl* impl, const std::vector<std::string>& parts, bool keys);

// Creates the table from (name, type) pairs; types already in SQLite's terms.
void CreateSqliteCopyTable(Poco::Data::SessionImpl* impl, const std::vector<std::string>& parts,
                           const std::vector<std::pair<std::string, std::string>>& columns);

// Writes the rows; `written` counts the rows that stay written.
void WriteSqliteCopy(Poco::Data::SessionImpl* impl, const CopyWrite& write, uint64_t& written);

}  // namespace dbi
