#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include <Poco/Data/SQLite/SQLiteException.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "connector/copy/copy_chunks.h"
#include "connector/sqlite/sqlite.h"

namespace dbi {
namespace {

using StatementPtr = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

sqlite3* HandleOf(Poco::Data::SessionImpl* impl) { return Poco::AnyCast<sqlite3*>(impl->getProperty("handle")); }

// The message and code are read from the connection, so this must follow the failing call before
// any other call on db replaces them.
[[noreturn]] void Fail(sqlite3* db) {
    throw Poco::Data::SQLite::SQLiteException(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

StatementPtr Prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    // Passing the byte count lets SQLite stop at the string's end. Only the first statement of the
    // text is prepared; any tail is ignored.
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
        // Finalizing a null statement is a no-op, so this is correct whether or not SQLite left a
        // statement behind.
        sqlite3_finalize(raw);
        Fail(db);
    }
    return StatementPtr(raw, &sqlite3_finalize);
}

void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db);
}

std::string Upper(std::string text) {
    // Each char is cast to unsigned char first, as std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// SQLite's affinity rules, with the date and time names the plug-in's
// readers know.
void TypeOf(const std::string& declared, CopyTargetColumn& column) {
    const std::string t = Upper(declared);
    auto has = [&](const char* part) { return t.find(part) != std::string::npos; };
    // The order of the tests decides overlaps. "BOOL" is checked before "INT". "POINT" and
    // "FLOATING" contain "INT", so they read as Int64. "DATETIME" and "TIMESTAMP" are tested
    // before "DATE" and "TIME", which they also contain.
    if (t.empty()) column.type = kCopyUnknown;
    else if (has("BOOL")) column.type = kCopyBool;
    else if (has("INT")) column.type = kCopyInt64;
    else if (has("CHAR") || has("CLOB") || has("TEXT")) column.type = kCopyString;
    else if (has("BLOB")) column.type = kCopyBlob;
    else if (has("REAL") || has("FLOA") || has("DOUB")) column.type = kCopyDouble;
    else if (has("DATETIME") || has("TIMESTAMP")) column.type = kCopyTimestamp;
    else if (has("DATE")) column.type = kCopyDate;
    else if (has("TIME")) column.type = kCopyTime;
    else if (has("DEC") || has("NUMERIC")) {
        // DECIMAL and NUMERIC columns are typed as strings, with the decimal flag set for the copy
        // code.
        column.type = kCopyString;
        column.decimal = true;
    } else column.type = kCopyUnknown;
}

std::string QualifiedName(const std::vector<std::string>& parts) {
    std::vector<std::string> quoted;
    for (const std::string& part : parts) quoted.push_back(QuoteIdentifier(part));
    // Each part is quoted separately and the parts are joined with dots, so a two-part name
    // becomes the quoted schema, a dot, then the quoted table.
    return fmt::format("{}", fmt::join(quoted, "."));
}

class SqliteTransport : public CopyTransport {
public:
    SqliteTransport(sqlite3* db, const CopyWrite& write) : db_(db), write_(write) {}

    void begin() override { Exec(db_, "BEGIN"); }
    void commit() override { Exec(db_, "COMMIT"); }
    // Its result is not checked, so rollback never throws, for example when no transaction is
    // open.
    void rollback() override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

    // Writes rows first up to but not including end of the run, one step per row, through the
    // statement cached for the run's column set.
    void write(const CopyRun& run, std::size_t first, std::size_t end) override {
        sqlite3_stmt* stmt = statementFor(run);
        for (std::size_t row = first; row < end; ++row) {
            int index = 1;
            // Markers are numbered from 1 in the order of run.columns, the same order statementFor
            // lists the columns in.
            for (std::size_t c : run.columns) bind(stmt, index++, write_.values[c], row);
            // Every marker is bound again for the next row: no clearing.
            const int rc = sqlite3_step(stmt);
            // The reset comes before the check, so the cached statement can be reused even after a
            // row fails.
            sqlite3_reset(stmt);
            if (rc != SQLITE_DONE) Fail(db_);
        }
    }

private:
    // The cache is keyed by the run's column indices. For example, columns {0,2} of a, b, c give
    // INSERT INTO the table (a,c) VALUES (?,?), prepared once and reused.
    sqlite3_stmt* statementFor(const CopyRun& run) {
        auto found = statements_.find(run.columns);
        if (found != statements_.end()) return found->second.get();
        std::vector<std::string> names, markers, updates;
        for (std::size_t c : run.columns) {
            const std::string name = QuoteIdentifier(write_.target.columns[c].name);
            names.push_back(name);
            markers.push_back("?");
            // Key columns are left out of the SET list, so the conflict target is never assigned.
            const bool key = std::find(write_.target.keys.begin(), write_.target.keys.end(),
                                       write_.target.columns[c].name) != write_.target.keys.end();
            if (!key) updates.push_back(fmt::format("{0} = excluded.{0}", name));
        }
        std::string sql =
            fmt::format("INSERT INTO {} ({}) VALUES ({})", write_.target.table, fmt::join(names, ","),
                        fmt::join(markers, ","));
        if (write_.merge) {
            std::vector<std::string> keys;
            for (const std::string& key : write_.target.keys) keys.push_back(QuoteIdentifier(key));
            // Only keys in the row: a no-op assignment keeps the row as it is.
            if (updates.empty()) updates.push_back(fmt::format("{0} = excluded.{0}", keys.front()));
            // For example, key id and column v give ON CONFLICT (id) DO UPDATE SET v = excluded.v.
            sql += fmt::format(" ON CONFLICT ({}) DO UPDATE SET {}", fmt::join(keys, ","), fmt::join(updates, ", "));
        }
        // Prepare throws before emplace on failure, so no null statement is ever cached.
        auto made = statements_.emplace(run.columns, Prepare(db_, sql));
        return made.first->second.get();
    }

    static void bind(sqlite3_stmt* stmt, int index, const CopyColumnValues& values, std::size_t row) {
        // The null flag is checked before the storage kind, so a null row binds SQL NULL whatever
        // the column holds.
        if (values.null[row]) {
            sqlite3_bind_null(stmt, index);
            return;
        }
        switch (values.storage) {
        case CopyStorage::Integer:
        // Booleans share the integer array and are bound as SQLite integers.
        case CopyStorage::Boolean:
            sqlite3_bind_int64(stmt, index, values.ints[row]);
            break;
        case CopyStorage::Real:
            sqlite3_bind_double(stmt, index, values.reals[row]);
            break;
        case CopyStorage::Text: {
            const std::string_view text = values.text(row);
            // SQLITE_STATIC means SQLite keeps the pointer without copying, so the CopyWrite's
            // buffers must stay valid while the statement steps.
            sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
        case CopyStorage::Bytes: {
            const std::string_view bytes = values.text(row);
            sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_STATIC);
            break;
        }
        }
    }

    sqlite3* db_;
    // Only a reference is held, so the CopyWrite must outlive the transport. WriteSqliteCopy keeps
    // both in its own frame.
    const CopyWrite& write_;
    // The cached statements are finalized by their deleters when the transport is destroyed.
    std::map<std::vector<std::size_t>, StatementPtr> statements_;
};

}  // namespace

CopyTarget ProbeSqliteCopyTarget(Poco::Data::SessionImpl* impl, const std::vector<std::string>& parts, bool keys) {
    sqlite3* db = HandleOf(impl);
    CopyTarget target;
    target.table = QualifiedName(parts);
    // The table-valued pragma resolves the name as SQL does: ignoring case,
    // in the schema given or the first schema that has it.
    StatementPtr stmt = Prepare(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1, ?2) ORDER BY cid");
    const std::string& table = parts.back();
    sqlite3_bind_text(stmt.get(), 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    // The schema ?2 is bound only for a two-part name; otherwise it stays NULL.
    if (parts.size() == 2)
        sqlite3_bind_text(stmt.get(), 2, parts[0].c_str(), static_cast<int>(parts[0].size()), SQLITE_TRANSIENT);
    std::vector<std::pair<int, std::string>> primary;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        CopyTargetColumn column;
        column.name = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
        const unsigned char* declared = sqlite3_column_text(stmt.get(), 1);
        column.native_type = declared != nullptr ? reinterpret_cast<const char*>(declared) : "";
        TypeOf(column.native_type, column);
        // The notnull column is 1 for NOT NULL columns, so 0 means nullable.
        column.nullable = sqlite3_column_int(stmt.get(), 2) == 0;
        const int pk = sqlite3_column_int(stmt.get(), 3);
        // pk is the column's 1-based position in the primary key and 0 outside it. For example,
        // PRIMARY KEY (b, a) gives b 1 and a 2, and the sort below yields keys b, a.
        if (keys && pk > 0) primary.emplace_back(pk, column.name);
        target.columns.push_back(std::move(column));
    }
    // A missing table yields no rows, so the result is an empty column list rather than an error.
    // Only a step error throws.
    if (rc != SQLITE_DONE) Fail(db);
    std::sort(primary.begin(), primary.end());
    for (auto& key : primary) target.keys.push_back(key.second);
    return target;
}

void CreateSqliteCopyTable(Poco::Data::SessionImpl* impl, const std::vector<std::string>& parts,
                           const std::vector<std::pair<std::string, std::string>>& columns) {
    std::vector<std::string> definitions;
    for (const auto& [name, type] : columns)
        definitions.push_back(type.empty() ? QuoteIdentifier(name) : QuoteIdentifier(name) + " " + type);
    const std::string sql =
        fmt::format("CREATE TABLE IF NOT EXISTS {} ({})", QualifiedName(parts), fmt::join(definitions, ", "));
    Exec(HandleOf(impl), sql.c_str());
}

void WriteSqliteCopy(Poco::Data::SessionImpl* impl, const CopyWrite& write, uint64_t& written) {
    sqlite3* db = HandleOf(impl);
    SqliteTransport transport(db, write);
    // WriteInChunks is told whether a transaction is already open, read as autocommit being off.
    WriteInChunks(transport, write, 100000, sqlite3_get_autocommit(db) == 0, written);
}

}  // namespace dbi
