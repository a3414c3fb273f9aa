/*
 * Writes rows into a database table over ODBC: it finds the table and its key columns in the
 * driver's catalogue, can create the table, and inserts or upserts column values.
 * ProbeOdbcCopyTarget reads the SQLColumns rows for a name, spells the table as the catalogue does
 * and gathers keys. CreateOdbcCopyTable issues CREATE TABLE only when no columns are found.
 * WriteOdbcCopy hands an OdbcTransport to WriteInChunks. The transport keeps one prepared INSERT
 * per column set, binds column-wise Parameter buffers built by Prepare, and sends up to 1000 rows
 * per execution as a parameter array, or row by row when the driver refuses arrays or cannot carry
 * binary ones.
 */
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <variant>

#include <Poco/Data/ODBC/ODBCException.h>
#include <Poco/UnicodeConverter.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "connector/copy/copy_chunks.h"
#include "connector/odbc/odbc.h"
#include "connector/odbc/statement_handle.h"

namespace dbi {
namespace {

using Poco::Data::ODBC::ConnectionException;
using Poco::Data::ODBC::StatementException;

// kRowsPerTransaction goes to WriteInChunks as its transaction size. kRowsPerArray caps one array
// execution, so a 10000-row range given to write takes 10 executions.
constexpr std::size_t kRowsPerTransaction = 10000;
constexpr std::size_t kRowsPerArray = 1000;

// Throws rather than returning a null handle, so no ODBC call below is ever given SQL_NULL_HDBC.
SQLHDBC DbcOf(const Connector& connector) {
    SQLHDBC dbc = connector.odbc();
    if (dbc == SQL_NULL_HDBC) throw Poco::Data::ODBC::ODBCException("the ODBC session is not connected");
    return dbc;
}

// Only the text is lowered, so part must already be lower case: Contains("PostgreSQL", "postgres")
// is true, but the part "Postgres" never matches.
bool Contains(const std::string& text, const char* part) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(part) != std::string::npos;
}

// The driver's identifier quote; empty when it has none (it answers " ").
std::string IdentifierQuote(SQLHDBC dbc) {
    char quote[8] = {};
    SQLSMALLINT length = 0;
    // If the driver cannot be asked, names are quoted with a double quote.
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof(quote), &length))) return "\"";
    // A length of zero or less, or one that fills the buffer (a cut-off answer), keeps nothing, so
    // names then go unquoted.
    std::string out(quote, length > 0 && length < static_cast<SQLSMALLINT>(sizeof(quote)) ? length : 0);
    return out == " " ? std::string() : out;
}

// Each quote inside the name is doubled: with quote " the name a"b becomes "a""b". An empty quote
// leaves the name untouched.
std::string Quote(const std::string& name, const std::string& quote) {
    if (quote.empty()) return name;
    std::string out = quote;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, quote.size(), quote) == 0) out += quote;
        out += name[i];
    }
    return out + quote;
}

// Takes the first column named key. Gives null when that column is absent or holds no text (a NULL
// or a number), and callers then fall back to the name as written.
const std::string* TextOf(const CatalogRow& row, const char* key) {
    for (const auto& [name, value] : row)
        if (name == key) return std::get_if<std::string>(&value);
    return nullptr;
}

// The name's parts as catalogue arguments: on MySQL the qualifier of
// "db.table" is a catalog, elsewhere a schema.
CatalogPatterns PatternsOf(const std::vector<std::string>& parts, OdbcCopyDbms dbms) {
    // A one-part name sets only the object. For MySQL "shop.orders" the catalog is shop; for
    // PostgreSQL shop is the schema.
    CatalogPatterns patterns;
    patterns.exact = true;
    patterns.object = parts.back();
    if (parts.size() == 3) {
        patterns.catalog = parts[0];
        patterns.schema = parts[1];
    } else if (parts.size() == 2) {
        (dbms == OdbcCopyDbms::MySQL ? patterns.catalog : patterns.schema) = parts[0];
    }
    return patterns;
}

// Only a nonzero status is an error, raised with the driver's message; an empty row set is
// returned as is.
CatalogRows Catalog(SQLHDBC dbc, CatalogKind kind, const CatalogPatterns& patterns) {
    CatalogRows rows = ReadOdbcCatalog(dbc, kind, patterns);
    if (rows.status != 0) throw Poco::Data::ODBC::ODBCException(rows.message);
    return rows;
}

// The SQLColumns rows of the table the name means.  PostgreSQL folds an
// unquoted name to lower case: a name not found as written is looked up so.
// Of tables of that name in several schemas the first listed is taken.
std::vector<CatalogRow> ColumnRows(SQLHDBC dbc, std::vector<std::string> parts, OdbcCopyDbms dbms) {
    CatalogRows rows = Catalog(dbc, CatalogKind::Columns, PatternsOf(parts, dbms));
    // The retry lowers every part, qualifiers included: "Sales.Orders" not found is looked up as
    // "sales.orders".
    if (rows.rows.empty() && dbms == OdbcCopyDbms::PostgreSQL) {
        for (std::string& part : parts)
            for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        rows = Catalog(dbc, CatalogKind::Columns, PatternsOf(parts, dbms));
    }
    std::vector<CatalogRow> out;
    // A row is kept only if its catalog and schema match those of the first kept row. Two nulls
    // count as equal, but a null and a text do not, so columns of a same-named table elsewhere are
    // dropped.
    for (CatalogRow& row : rows.rows) {
        const std::string* cat = TextOf(row, "TABLE_CAT");
        const std::string* schem = TextOf(row, "TABLE_SCHEM");
        const std::string* firstCat = out.empty() ? nullptr : TextOf(out.front(), "TABLE_CAT");
        const std::string* firstSchem = out.empty() ? nullptr : TextOf(out.front(), "TABLE_SCHEM");
        auto same = [](const std::string* a, const std::string* b) { return (!a && !b) || (a && b && *a == *b); };
        if (out.empty() || (same(cat, firstCat) && same(schem, firstSchem))) out.push_back(std::move(row));
    }
    return out;
}

// The table's name for SQL text, spelt as the catalogue spells it.
std::string TableOf(const CatalogRow& row, const std::vector<std::string>& parts, const std::string& quote) {
    // Each part present in the name takes the catalogue's spelling when it has one, else the part
    // as written. With quote " and parts {"Shop","Orders"} on PostgreSQL, TABLE_SCHEM "shop" and
    // TABLE_NAME "orders" give "shop"."orders".
    std::vector<std::string> quoted;
    const std::string* cat = TextOf(row, "TABLE_CAT");
    const std::string* schem = TextOf(row, "TABLE_SCHEM");
    const std::string* table = TextOf(row, "TABLE_NAME");
    if (parts.size() == 3) quoted.push_back(Quote(cat ? *cat : parts[0], quote));
    if (parts.size() >= 2) {
        // For two parts the qualifier is the schema, or the catalog when the row has no schema, as
        // for MySQL's db.table.
        const std::string* qualifier = parts.size() == 3 ? schem : (schem ? schem : cat);
        quoted.push_back(Quote(qualifier ? *qualifier : parts[parts.size() - 2], quote));
    }
    quoted.push_back(Quote(table ? *table : parts.back(), quote));
    return fmt::format("{}", fmt::join(quoted, "."));
}

// The primary key's columns in key order; on MySQL, whose upsert takes any
// unique key, the columns of unique indexes after them.
std::vector<std::string> KeysOf(SQLHDBC dbc, const std::vector<std::string>& parts, OdbcCopyDbms dbms) {
    CatalogPatterns patterns = PatternsOf(parts, dbms);
    patterns.exact = false;  // SQLPrimaryKeys takes names, not patterns
    CatalogRows rows = Catalog(dbc, CatalogKind::PrimaryKeys, patterns);
    // Rows are ordered by KEY_SEQ; a missing or non-integer KEY_SEQ counts as 0, and stable_sort
    // keeps such rows in catalogue order at the front.
    std::vector<std::pair<int64_t, std::string>> ordered;
    for (const CatalogRow& row : rows.rows) {
        const std::string* name = TextOf(row, "COLUMN_NAME");
        if (name == nullptr) continue;
        int64_t seq = 0;
        for (const auto& [key, value] : row)
            if (key == "KEY_SEQ") seq = std::holds_alternative<int64_t>(value) ? std::get<int64_t>(value) : 0;
        ordered.emplace_back(seq, *name);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> keys;
    for (auto& [seq, name] : ordered) keys.push_back(std::move(name));
    // Only MySQL goes on to add unique-index columns.
    if (dbms != OdbcCopyDbms::MySQL) return keys;

    OdbcStatementHandle stmt(dbc);
    SQLHSTMT h = stmt.get();
    if (h == SQL_NULL_HSTMT) throw ConnectionException(dbc);
    // The copies give SQLStatistics writable buffers; no schema is passed.
    std::string catalog = patterns.catalog.value_or(std::string()), table = parts.back();
    const SQLRETURN rc = SQLStatistics(h, patterns.catalog ? reinterpret_cast<SQLCHAR*>(catalog.data()) : nullptr,
                                       patterns.catalog ? SQL_NTS : 0, nullptr, 0,
                                       reinterpret_cast<SQLCHAR*>(table.data()), SQL_NTS, SQL_INDEX_UNIQUE,
                                       SQL_QUICK);
    // SQL_NO_DATA means no unique index, and the primary key list stands.
    if (rc == SQL_NO_DATA) return keys;
    if (!SQL_SUCCEEDED(rc)) throw StatementException(h);
    SQLRETURN fetched;
    while (SQL_SUCCEEDED(fetched = SQLFetch(h))) {
        // These defaults make a row whose fields cannot be read fail the test below and be
        // skipped.
        SQLSMALLINT nonUnique = 1, type = SQL_TABLE_STAT;
        SQLLEN indicator = 0;
        SQLGetData(h, 4, SQL_C_SSHORT, &nonUnique, 0, &indicator);
        // ODBC leaves NON_UNIQUE null on the table-statistics row, which names no index column.
        if (indicator == SQL_NULL_DATA) continue;
        SQLGetData(h, 7, SQL_C_SSHORT, &type, 0, &indicator);
        std::string column;
        // Columns 4, 7 and 9 are NON_UNIQUE, TYPE and COLUMN_NAME. Columns of every unique index
        // are merged into one list.
        if (nonUnique != SQL_FALSE || type == SQL_TABLE_STAT || !ReadOdbcText(h, 9, column)) continue;
        // A column already listed, such as a primary key column that also has a unique index, is
        // added only once.
        if (std::find(keys.begin(), keys.end(), column) == keys.end()) keys.push_back(column);
    }
    // The loop stops on end of data or on an error; anything but SQL_NO_DATA throws.
    if (fetched != SQL_NO_DATA) throw StatementException(h);
    return keys;
}

// The copy gives the driver a writable buffer. SQL_NO_DATA, a statement that touched no rows,
// counts as success.
void ExecDirect(SQLHDBC dbc, const std::string& sql) {
    OdbcStatementHandle stmt(dbc);
    if (stmt.get() == SQL_NULL_HSTMT) throw ConnectionException(dbc);
    std::string text = sql;
    const SQLRETURN rc = SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) throw StatementException(stmt.get());
}

// If the session has no impl, or its dbEncoding property is missing or not a string, the encoding
// stays empty and OdbcCopyTextIsWide decides from the column alone.
bool TextIsWide(const Connector& connector, const CopyTargetColumn& column) {
    std::string encoding;
    try {
        if (connector.impl != nullptr)
            encoding = Poco::AnyCast<std::string>(connector.impl->getProperty("dbEncoding"));
    } catch (const Poco::Exception&) {
    }
    return OdbcCopyTextIsWide(column, encoding);
}

// One column's values for one execution, bound column-wise.
struct Parameter {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    // The column size passed to SQLBindParameter: digits for numbers, characters for text.
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    // Numbers point straight into the column's own arrays, so a Parameter must not outlive the
    // CopyColumnValues it was built from.
    const char* data = nullptr;  // element i at data + i * width
    // Byte stride between elements, also passed as the buffer length.
    SQLLEN width = 0;
    std::vector<char> room;      // texts and bytes, copied to fixed widths
    // One per row: the byte length of the value, or SQL_NULL_DATA.
    std::vector<SQLLEN> indicators;
};

// Fills p for rows [first, end) of one column; index 0 of p is row first.
void Prepare(const CopyTargetColumn& column, const CopyColumnValues& values, bool wide, std::size_t first,
             std::size_t end, Parameter& p) {
    const std::size_t rows = end - first;
    p.sqlType = OdbcCopyParameterType(column, values.storage, wide);
    p.indicators.assign(rows, 0);
    for (std::size_t i = 0; i < rows; ++i)
        if (values.null[first + i]) p.indicators[i] = SQL_NULL_DATA;
    switch (values.storage) {
    // Integers and booleans are bound in place as 64-bit values. A size of 19 covers the 19 digits
    // of the largest int64.
    case CopyStorage::Integer:
    case CopyStorage::Boolean:
        p.cType = SQL_C_SBIGINT;
        p.data = reinterpret_cast<const char*>(values.ints.data() + first);
        p.width = sizeof(int64_t);
        p.size = 19;
        return;
    // Doubles are bound in place with 15 digits of precision.
    case CopyStorage::Real:
        p.cType = SQL_C_DOUBLE;
        p.data = reinterpret_cast<const char*>(values.reals.data() + first);
        p.width = sizeof(double);
        p.size = 15;
        return;
    case CopyStorage::Text:
    case CopyStorage::Bytes: break;
    }
    const bool bytes = values.storage == CopyStorage::Bytes;
    std::vector<Poco::UTF16String> wideTexts;
    std::size_t longest = 0, fraction = 0;
    // Wide texts are converted to UTF-16 up front; longest is counted in bytes, two per code unit.
    if (wide && !bytes) {
        wideTexts.resize(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            if (values.null[first + i]) continue;
            const std::string_view text = values.text(first + i);
            Poco::UTF16String& w = wideTexts[i];
            Poco::UnicodeConverter::convert(std::string(text), w);
            longest = std::max(longest, w.size() * 2);
        }
    } else {
        for (std::size_t i = 0; i < rows; ++i) longest = std::max(longest, values.text(first + i).size());
    }
    // Decimal texts keep their digits after the point; time stamps their
    // milliseconds.
    for (std::size_t i = 0; i < rows && column.decimal; ++i) {
        const std::string_view text = values.text(first + i);
        const std::size_t point = text.find('.');
        if (point != std::string_view::npos) fraction = std::max(fraction, text.size() - point - 1);
    }
    p.cType = bytes ? SQL_C_BINARY : (wide ? SQL_C_WCHAR : SQL_C_CHAR);
    // Adds room for a terminator: 1 byte narrow, 2 wide, none for bytes. Narrow texts at most
    // "abc" long give a width of 4.
    p.width = static_cast<SQLLEN>(longest + (bytes ? 0 : (wide ? 2 : 1)));
    // A bytes column of only empty values would give a width of 0; 1 keeps the stride and the
    // buffer nonzero.
    if (p.width == 0) p.width = 1;
    // Zero-filled, so each text ends with a terminator after its bytes.
    p.room.assign(static_cast<std::size_t>(p.width) * rows, 0);
    for (std::size_t i = 0; i < rows; ++i) {
        if (values.null[first + i]) continue;
        char* at = p.room.data() + i * static_cast<std::size_t>(p.width);
        if (wide && !bytes) {
            std::copy_n(reinterpret_cast<const char*>(wideTexts[i].data()), wideTexts[i].size() * 2, at);
            p.indicators[i] = static_cast<SQLLEN>(wideTexts[i].size() * 2);
        } else {
            const std::string_view text = values.text(first + i);
            std::copy(text.begin(), text.end(), at);
            p.indicators[i] = static_cast<SQLLEN>(text.size());
        }
    }
    p.data = p.room.data();
    // For wide text the size is in characters: 10 bytes longest gives 5. It is never below 1.
    p.size = std::max<SQLULEN>(1, wide && !bytes ? longest / 2 : longest);
    if (column.decimal) p.digits = static_cast<SQLSMALLINT>(fraction);
    // Time types take 3 fraction digits for milliseconds, replacing any decimal digits set above.
    if (p.sqlType == SQL_TYPE_TIMESTAMP || p.sqlType == SQL_TIMESTAMP || p.sqlType == SQL_TYPE_TIME) p.digits = 3;
}

// A CopyTransport that holds manual-commit mode between begin and commit or rollback, and keeps
// one prepared statement per column set.
class OdbcTransport : public CopyTransport {
public:
    // wide_ gets one flag per target column and is indexed like write.target.columns.
    OdbcTransport(const Connector& connector, SQLHDBC dbc, const CopyWrite& write)
        : dbc_(dbc), write_(write), dbms_(OdbcCopyDbmsOf(connector)),
          quote_(IdentifierQuote(dbc)), cutsBinaryArrays_(!connector.can.bulk_binary) {
        for (const CopyTargetColumn& column : write.target.columns) wide_.push_back(TextIsWide(connector, column));
    }

    // Restores autocommit when a transaction began and never ended, for example when a throw
    // skipped commit and rollback.
    ~OdbcTransport() override {
        if (manual_) SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    }

    // manual_ is set only once the driver has accepted manual-commit mode.
    void begin() override {
        if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                             reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
            throw ConnectionException(dbc_);
        manual_ = true;
    }
    void commit() override { end(SQL_COMMIT); }
    // Errors are swallowed so a rollback can run while another failure is already being handled.
    void rollback() override {
        try {
            end(SQL_ROLLBACK);
        } catch (const Poco::Exception&) {
        }
    }

    void write(const CopyRun& run, std::size_t first, std::size_t end) override {
        SQLHSTMT h = statementFor(run);
        for (std::size_t from = first; from < end; from += kRowsPerArray) {
            const std::size_t to = std::min(end, from + kRowsPerArray);
            // The parameters own the bound buffers, so they are rebuilt for each array and live
            // until the array or its rows have run.
            std::vector<Parameter> params(run.columns.size());
            for (std::size_t i = 0; i < run.columns.size(); ++i) {
                const std::size_t c = run.columns[i];
                Prepare(write_.target.columns[c], write_.values[c], wide_[c], from, to, params[i]);
            }
            // When executeArray returns false, the same buffers are sent row by row; its
            // exceptions propagate.
            if (arrays_ && !(cutsBinaryArrays_ && hasBytes(run)) && executeArray(h, params, to - from)) continue;
            for (std::size_t row = 0; row < to - from; ++row) executeRow(h, params, row);
        }
    }

private:
    bool hasBytes(const CopyRun& run) const {
        for (std::size_t c : run.columns)
            if (write_.values[c].storage == CopyStorage::Bytes) return true;
        return false;
    }

    // Autocommit is restored and manual_ cleared before any throw, so even a failed end leaves the
    // connection out of manual mode and the destructor does nothing more.
    void end(SQLSMALLINT completion) {
        const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, completion);
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        manual_ = false;
        // A driver whose transactions end its prepared statements.
        if (statementsEndWithTransaction()) statements_.clear();
        if (!SQL_SUCCEEDED(rc)) throw ConnectionException(dbc_);
    }

    // Whatever the driver fails to report counts as preserving statements.
    bool statementsEndWithTransaction() const {
        SQLUSMALLINT commit = SQL_CB_PRESERVE, rollback = SQL_CB_PRESERVE;
        SQLGetInfo(dbc_, SQL_CURSOR_COMMIT_BEHAVIOR, &commit, sizeof(commit), nullptr);
        SQLGetInfo(dbc_, SQL_CURSOR_ROLLBACK_BEHAVIOR, &rollback, sizeof(rollback), nullptr);
        return commit == SQL_CB_DELETE || rollback == SQL_CB_DELETE;
    }

    // The cache key is the exact, ordered list of column indexes. Columns {0, 2} named id and
    // name, with key id, give INSERT INTO t ("id","name") VALUES (?,?) ON CONFLICT ("id") DO
    // UPDATE SET "name" = EXCLUDED."name".
    SQLHSTMT statementFor(const CopyRun& run) {
        auto found = statements_.find(run.columns);
        if (found != statements_.end()) return found->second->get();
        std::vector<std::string> names, markers, updates;
        const auto& keys = write_.target.keys;
        for (std::size_t c : run.columns) {
            const std::string& name = write_.target.columns[c].name;
            names.push_back(Quote(name, quote_));
            markers.push_back("?");
            if (std::find(keys.begin(), keys.end(), name) == keys.end()) updates.push_back(assignment(name));
        }
        std::string sql = fmt::format("INSERT INTO {} ({}) VALUES ({})", write_.target.table, fmt::join(names, ","),
                                      fmt::join(markers, ","));
        if (write_.merge) {
            // Only keys in the row: a no-op assignment keeps the row as it is.
            if (updates.empty()) updates.push_back(assignment(keys.front()));
            std::vector<std::string> quotedKeys;
            for (const std::string& key : keys) quotedKeys.push_back(Quote(key, quote_));
            sql += dbms_ == OdbcCopyDbms::MySQL
                       ? fmt::format(" ON DUPLICATE KEY UPDATE {}", fmt::join(updates, ", "))
                       : fmt::format(" ON CONFLICT ({}) DO UPDATE SET {}", fmt::join(quotedKeys, ","),
                                     fmt::join(updates, ", "));
        }
        auto handle = std::make_unique<OdbcStatementHandle>(dbc_);
        SQLHSTMT h = handle->get();
        if (h == SQL_NULL_HSTMT) throw ConnectionException(dbc_);
        if (!SQL_SUCCEEDED(SQLPrepare(h, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)))
            throw StatementException(h);
        // The handle is owned by the map; the returned statement stays valid until end() clears
        // the map.
        return statements_.emplace(run.columns, std::move(handle)).first->second->get();
    }

    std::string assignment(const std::string& name) const {
        const std::string q = Quote(name, quote_);
        return dbms_ == OdbcCopyDbms::MySQL ? fmt::format("{0} = VALUES({0})", q)
                                             : fmt::format("{0} = EXCLUDED.{0}", q);
    }

    // Old bindings are reset first. For an array, row is 0 and the driver steps through each
    // buffer by its width.
    static void bind(SQLHSTMT h, std::vector<Parameter>& params, std::size_t row) {
        SQLFreeStmt(h, SQL_RESET_PARAMS);
        for (std::size_t i = 0; i < params.size(); ++i) {
            Parameter& p = params[i];
            auto* data = const_cast<char*>(p.data) + row * static_cast<std::size_t>(p.width);
            if (!SQL_SUCCEEDED(SQLBindParameter(h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType,
                                                p.sqlType, p.size, p.digits, data, p.width, &p.indicators[row])))
                throw StatementException(h);
        }
    }

    // Runs the statement and reads every result it gives (psqlODBC gives
    // one per parameter row); throws the first error.
    static void run(SQLHSTMT h) {
        SQLFreeStmt(h, SQL_CLOSE);  // what a failed execution may have left
        SQLRETURN rc = SQLExecute(h);
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) throw StatementException(h);
        // Reads every further result; a failing one ends the loop and throws below.
        while (SQL_SUCCEEDED(rc = SQLMoreResults(h))) {
        }
        if (rc != SQL_NO_DATA) throw StatementException(h);
    }

    // False when the driver takes no parameter arrays (then never again).
    bool executeArray(SQLHSTMT h, std::vector<Parameter>& params, std::size_t rows) {
        // Column-wise binding takes each element's stride from the buffer length given in bind.
        SQLSetStmtAttr(h, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
        const SQLRETURN rc = SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
        SQLULEN size = 0;
        // The size is read back because a driver may accept the call but keep another value; a
        // mismatch counts as a refusal.
        SQLGetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, &size, 0, nullptr);
        if (!SQL_SUCCEEDED(rc) || size != rows) {
            // Cleared for the whole transport, so no later statement tries arrays.
            arrays_ = false;
            SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
            return false;
        }
        std::vector<SQLUSMALLINT> status(rows, SQL_PARAM_UNUSED);
        SQLULEN processed = 0;
        SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
        SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
        // Unsets the pointers to the local status and processed on every exit, throws included, so
        // the driver never keeps pointers to dead locals.
        struct Unset {
            SQLHSTMT h;
            ~Unset() {
                SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
                SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
                SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
            }
        } unset{h};
        bind(h, params, 0);
        run(h);
        // A driver may go on past a failed row and say so only here.
        for (std::size_t i = 0; i < rows && i < processed; ++i)
            if (status[i] == SQL_PARAM_ERROR)
                throw StatementException(h, fmt::format("row {} of the chunk was refused by the driver", i));
        // A partial count fails the chunk; a count of 0 is taken as the driver not reporting one.
        if (processed != 0 && processed < rows)
            throw StatementException(h, fmt::format("the driver wrote {} of {} rows", processed, rows));
        return true;
    }

    // Sends one row of the array buffers as a single execution.
    static void executeRow(SQLHSTMT h, std::vector<Parameter>& params, std::size_t row) {
        bind(h, params, row);
        run(h);
    }

    SQLHDBC dbc_;
    const CopyWrite& write_;
    OdbcCopyDbms dbms_;
    std::string quote_;
    std::vector<bool> wide_;
    // The SQLite driver gives every binary value of an array the first
    // one's length: rows with bytes go one by one there.
    bool cutsBinaryArrays_;
    bool arrays_ = true;  // false once the driver refused an array
    bool manual_ = false;
    // One prepared statement per column-index list, cleared when transactions end a driver's
    // prepared statements.
    std::map<std::vector<std::size_t>, std::unique_ptr<OdbcStatementHandle>> statements_;
};

}  // namespace

OdbcCopyDbms OdbcCopyDbmsOf(const Connector& connector) {
    // Checks run in order: FreeTDS first, and a dbms text that names both postgres and mysql maps
    // to PostgreSQL.
    if (connector.is_freetds_ci()) return OdbcCopyDbms::Other;  // no catalogue types are read there
    const std::string& dbms = connector.dbms;
    if (Contains(dbms, "postgres") || connector.is_postgres_family()) return OdbcCopyDbms::PostgreSQL;
    if (Contains(dbms, "mysql") || Contains(dbms, "mariadb") || connector.is_mysql()) return OdbcCopyDbms::MySQL;
    if (Contains(dbms, "sqlite") || connector.is_sqlite_ci()) return OdbcCopyDbms::SQLite;
    if (Contains(dbms, "sql server") || connector.is_mssql_ci()) return OdbcCopyDbms::SqlServer;
    return OdbcCopyDbms::Other;
}

std::size_t OdbcCopyNameParts(const Connector& connector) {
    // SQL Server names take catalog.schema.table; every other DBMS takes at most two parts.
    return OdbcCopyDbmsOf(connector) == OdbcCopyDbms::SqlServer ? 3 : 2;
}

CopyTarget ProbeOdbcCopyTarget(const Connector& connector, const std::vector<std::string>& parts, bool keys) {
    SQLHDBC dbc = DbcOf(connector);
    const OdbcCopyDbms dbms = OdbcCopyDbmsOf(connector);
    const std::vector<CatalogRow> rows = ColumnRows(dbc, parts, dbms);
    CopyTarget target;
    // An empty target, with no table or columns, means no table was found.
    if (rows.empty()) return target;
    target.table = TableOf(rows.front(), parts, IdentifierQuote(dbc));
    target.columns = OdbcCopyColumns(rows, dbms);
    if (keys) {
        std::vector<std::string> spelt = parts;
        // Keys are looked up under the catalogue's table name, so a PostgreSQL name found only in
        // lower case is found again.
        if (const std::string* table = TextOf(rows.front(), "TABLE_NAME")) spelt.back() = *table;
        target.keys = KeysOf(dbc, spelt, dbms);
    }
    return target;
}

void CreateOdbcCopyTable(const Connector& connector, const std::vector<std::string>& parts,
                         const std::vector<std::pair<std::string, std::string>>& columns) {
    SQLHDBC dbc = DbcOf(connector);
    const OdbcCopyDbms dbms = OdbcCopyDbmsOf(connector);
    // An existing table is left as it is; its columns are not compared with those given.
    if (!ColumnRows(dbc, parts, dbms).empty()) return;
    const std::string quote = IdentifierQuote(dbc);
    std::vector<std::string> definitions, names;
    for (const auto& [name, type] : columns)
        definitions.push_back(type.empty() ? Quote(name, quote) : Quote(name, quote) + " " + type);
    for (const std::string& part : parts) names.push_back(Quote(part, quote));
    // The table name uses the parts as written, quoted; MySQL tables get the utf8mb4 character
    // set.
    ExecDirect(dbc, fmt::format("CREATE TABLE {} ({}){}", fmt::join(names, "."), fmt::join(definitions, ", "),
                                dbms == OdbcCopyDbms::MySQL ? " CHARSET = utf8mb4" : ""));
}

void WriteOdbcCopy(const Connector& connector, const CopyWrite& write, uint64_t& written) {
    SQLHDBC dbc = DbcOf(connector);
    SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
    // Autocommit is read before the transport can change it, so WriteInChunks learns whether
    // manual-commit mode was already on.
    SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr);
    OdbcTransport transport(connector, dbc, write);
    WriteInChunks(transport, write, kRowsPerTransaction, autocommit == SQL_AUTOCOMMIT_OFF, written);
}

}  // namespace dbi
