/*
 * Writes copied rows into a MySQL table, and reads or creates that table's definition.
 * ProbeMySqlCopyTarget reads information_schema through a bound SELECT to build the target's
 * quoted table name, its column types and its primary keys. CreateMySqlCopyTable issues CREATE
 * TABLE IF NOT EXISTS. WriteMySqlCopy hands a MySqlTransport to WriteInChunks. The transport runs
 * transaction statements and splits each row range into multi-row INSERTs, which are prepared once
 * per column set and row count and then reused. Failures are thrown as StatementException with the
 * client's error text.
 */
#include <mysql.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include <Poco/Data/MySQL/MySQLException.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "connector/copy/copy_chunks.h"
#include "connector/mysql/mysql.h"

namespace dbi {
namespace {

constexpr std::size_t kRowsPerInsert = 1000;
// Caps the placeholders in one prepared INSERT: with 100 columns a statement holds 65535 / 100 =
// 655 rows; with 40 columns it could hold 1638, so kRowsPerInsert's 1000 applies instead.
constexpr std::size_t kPlaceholders = 65535;

using StmtPtr = std::unique_ptr<MYSQL_STMT, decltype(&mysql_stmt_close)>;

// Fail reports an error kept on the connection and FailStmt one kept on a statement; both throw
// and never return.
[[noreturn]] void Fail(MYSQL* my) { throw Poco::Data::MySQL::StatementException(mysql_error(my)); }
[[noreturn]] void FailStmt(MYSQL_STMT* stmt) {
    throw Poco::Data::MySQL::StatementException(mysql_stmt_error(stmt));
}

// Wraps an identifier in backticks and doubles any backtick inside it, so a`b becomes `a``b`.
std::string Quote(const std::string& name) {
    std::string out = "`";
    for (char c : name) {
        if (c == '`') out += '`';
        out += c;
    }
    return out + "`";
}

void Query(MYSQL* my, const std::string& sql) {
    if (mysql_real_query(my, sql.data(), sql.size()) != 0) Fail(my);
}

// A null handle from mysql_stmt_init is reported from the connection, and a failed prepare from
// the statement, which the unique pointer then closes.
StmtPtr Prepare(MYSQL* my, const std::string& sql) {
    StmtPtr stmt(mysql_stmt_init(my), &mysql_stmt_close);
    if (!stmt) Fail(my);
    if (mysql_stmt_prepare(stmt.get(), sql.data(), sql.size()) != 0) FailStmt(stmt.get());
    return stmt;
}

// Any type whose name contains blob or binary (tinyblob, varbinary...) becomes a blob; decimal
// travels as text with its decimal flag set, so no digit is rounded.
void TypeOf(const std::string& dataType, CopyTargetColumn& column) {
    const std::string& t = dataType;
    if (t == "tinyint") column.type = kCopyInt8;
    else if (t == "smallint") column.type = kCopyInt16;
    else if (t == "int" || t == "mediumint") column.type = kCopyInt32;
    else if (t == "bigint") column.type = kCopyInt64;
    else if (t == "float") column.type = kCopyFloat;
    else if (t == "double") column.type = kCopyDouble;
    else if (t == "decimal") column.type = kCopyString, column.decimal = true;
    else if (t == "date") column.type = kCopyDate;
    else if (t == "time") column.type = kCopyTime;
    else if (t == "datetime" || t == "timestamp") column.type = kCopyTimestamp;
    else if (t.find("blob") != std::string::npos || t.find("binary") != std::string::npos) column.type = kCopyBlob;
    else column.type = kCopyString;  // char, varchar, text, enum, json, year, bit...: the server reads the text
}

// A bound SELECT whose rows are all texts.
std::vector<std::vector<std::string>> Select(MYSQL* my, const std::string& sql, std::vector<std::string> inputs,
                                              std::size_t columns) {
    // inputs is this call's own copy, so the buffers bound to it stay valid through execute.
    StmtPtr stmt = Prepare(my, sql);
    std::vector<MYSQL_BIND> in(inputs.size());
    std::vector<unsigned long> inLengths(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::memset(&in[i], 0, sizeof(MYSQL_BIND));
        inLengths[i] = inputs[i].size();
        in[i].buffer_type = MYSQL_TYPE_STRING;
        in[i].buffer = inputs[i].data();
        in[i].buffer_length = inputs[i].size();
        in[i].length = &inLengths[i];
    }
    if (!in.empty() && mysql_stmt_bind_param(stmt.get(), in.data()) != 0) FailStmt(stmt.get());
    if (mysql_stmt_execute(stmt.get()) != 0) FailStmt(stmt.get());
    std::vector<MYSQL_BIND> out(columns);
    // Each result column reads into a 256-byte buffer. A longer value is fetched as
    // MYSQL_DATA_TRUNCATED, which the loop accepts, and only its first 256 bytes are kept. NULL
    // becomes an empty string.
    std::vector<std::string> buffers(columns, std::string(256, '\0'));
    std::vector<unsigned long> lengths(columns);
    std::vector<my_bool> nulls(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        std::memset(&out[i], 0, sizeof(MYSQL_BIND));
        out[i].buffer_type = MYSQL_TYPE_STRING;
        out[i].buffer = buffers[i].data();
        out[i].buffer_length = buffers[i].size();
        out[i].length = &lengths[i];
        out[i].is_null = &nulls[i];
    }
    if (mysql_stmt_bind_result(stmt.get(), out.data()) != 0) FailStmt(stmt.get());
    std::vector<std::vector<std::string>> rows;
    int rc;
    // Fetch gives 0 per row, MYSQL_NO_DATA at the end and 1 on error, which is thrown after the
    // loop.
    while ((rc = mysql_stmt_fetch(stmt.get())) == 0 || rc == MYSQL_DATA_TRUNCATED) {
        std::vector<std::string> row;
        for (std::size_t i = 0; i < columns; ++i)
            row.push_back(nulls[i] ? std::string() : buffers[i].substr(0, std::min<std::size_t>(lengths[i], 256)));
        rows.push_back(std::move(row));
    }
    if (rc == 1) FailStmt(stmt.get());
    return rows;
}

// Quotes each part and joins the parts with dots: {"db", "t"} gives `db`.`t`.
std::string QualifiedName(const std::vector<std::string>& parts) {
    std::vector<std::string> quoted;
    for (const std::string& part : parts) quoted.push_back(Quote(part));
    return fmt::format("{}", fmt::join(quoted, "."));
}

// It borrows the connection and the CopyWrite, and its binds point into that CopyWrite's value
// arrays, so both must outlive it.
class MySqlTransport : public CopyTransport {
public:
    MySqlTransport(MYSQL* my, const CopyWrite& write) : my_(my), write_(write) {}

    void begin() override { Query(my_, "START TRANSACTION"); }
    void commit() override { Query(my_, "COMMIT"); }
    // The result is ignored, so a failed rollback does not throw over the error that led to it.
    void rollback() override { mysql_real_query(my_, "ROLLBACK", 8); }

    void write(const CopyRun& run, std::size_t first, std::size_t end) override {
        const std::size_t width = std::max<std::size_t>(run.columns.size(), 1);
        // width is at least 1, so a run with no columns does not divide by zero, and per is at
        // least 1. For example, 1500 rows of 100 columns go as INSERTs of 655, 655 and 190 rows.
        const std::size_t per = std::max<std::size_t>(1, std::min(kRowsPerInsert, kPlaceholders / width));
        for (std::size_t from = first; from < end; from += per) insert(run, from, std::min(end, from + per));
    }

private:
    // Full chunks reuse one cached statement, and only a shorter last chunk prepares another. With
    // merge on, non-key columns take the incoming values on a key clash. If every column is a key,
    // a key set to itself turns the clash into a no-op instead of an error.
    MYSQL_STMT* statementFor(const CopyRun& run, std::size_t rows) {
        auto key = std::make_pair(run.columns, rows);
        auto found = statements_.find(key);
        if (found != statements_.end()) return found->second.get();
        std::vector<std::string> names, markers, updates;
        for (std::size_t c : run.columns) {
            const std::string& name = write_.target.columns[c].name;
            names.push_back(Quote(name));
            markers.push_back("?");
            if (std::find(write_.target.keys.begin(), write_.target.keys.end(), name) == write_.target.keys.end())
                updates.push_back(fmt::format("{0} = VALUES({0})", Quote(name)));
        }
        const std::string row = fmt::format("({})", fmt::join(markers, ","));
        std::vector<std::string> rowList(rows, row);
        // target.table goes into the SQL as it is; only column names are quoted here.
        std::string sql = fmt::format("INSERT INTO {} ({}) VALUES {}", write_.target.table, fmt::join(names, ","),
                                      fmt::join(rowList, ","));
        if (write_.merge) {
            if (updates.empty()) updates.push_back(fmt::format("{0} = {0}", Quote(write_.target.keys.front())));
            sql += fmt::format(" ON DUPLICATE KEY UPDATE {}", fmt::join(updates, ", "));
        }
        auto made = statements_.emplace(key, Prepare(my_, sql));
        return made.first->second.get();
    }

    // Binds are laid out row by row, each row in run.columns order, to match statementFor's
    // placeholder groups. The buffers point straight into write_.values, which must stay unchanged
    // until execute returns.
    void insert(const CopyRun& run, std::size_t first, std::size_t end) {
        MYSQL_STMT* stmt = statementFor(run, end - first);
        std::vector<MYSQL_BIND> binds((end - first) * run.columns.size());
        std::vector<unsigned long> lengths(binds.size());
        std::vector<my_bool> nulls(binds.size());
        std::size_t k = 0;
        for (std::size_t row = first; row < end; ++row) {
            for (std::size_t c : run.columns) {
                const CopyColumnValues& v = write_.values[c];
                MYSQL_BIND& b = binds[k];
                std::memset(&b, 0, sizeof(MYSQL_BIND));
                nulls[k] = v.null[row] != 0;
                b.is_null = &nulls[k];
                switch (v.storage) {
                case CopyStorage::Integer:
                // Booleans are held in ints and sent as 64-bit integers.
                case CopyStorage::Boolean:
                    b.buffer_type = MYSQL_TYPE_LONGLONG;
                    b.buffer = const_cast<int64_t*>(&v.ints[row]);
                    break;
                case CopyStorage::Real:
                    b.buffer_type = MYSQL_TYPE_DOUBLE;
                    b.buffer = const_cast<double*>(&v.reals[row]);
                    break;
                case CopyStorage::Text:
                case CopyStorage::Bytes: {
                    const std::string_view text = v.text(row);
                    b.buffer_type = v.storage == CopyStorage::Text ? MYSQL_TYPE_STRING : MYSQL_TYPE_BLOB;
                    b.buffer = const_cast<char*>(text.data());
                    b.buffer_length = text.size();
                    lengths[k] = text.size();
                    b.length = &lengths[k];
                    break;
                }
                }
                ++k;
            }
        }
        if (!binds.empty() && mysql_stmt_bind_param(stmt, binds.data()) != 0) FailStmt(stmt);
        if (mysql_stmt_execute(stmt) != 0) FailStmt(stmt);
    }

    MYSQL* my_;
    const CopyWrite& write_;
    std::map<std::pair<std::vector<std::size_t>, std::size_t>, StmtPtr> statements_;
};

}  // namespace

// With two parts, they are bound as schema and table. Otherwise only the last part is used, as a
// table in DATABASE(). A missing table yields no rows, so the target has no columns and an empty
// name. Primary-key columns are listed only when keys is true.
CopyTarget ProbeMySqlCopyTarget(st_mysql* my, const std::vector<std::string>& parts, bool keys) {
    const bool schema = parts.size() == 2;
    const std::string sql = fmt::format(
        "SELECT table_schema, table_name, column_name, data_type, column_type, is_nullable, column_key "
        "FROM information_schema.columns WHERE table_schema = {} AND table_name = ? ORDER BY ordinal_position",
        schema ? "?" : "DATABASE()");
    const auto rows = Select(my, sql, schema ? parts : std::vector<std::string>{parts.back()}, 7);
    CopyTarget target;
    for (const auto& row : rows) {
        // Taken from the server's rows rather than from parts; every row gives the same value.
        target.table = Quote(row[0]) + "." + Quote(row[1]);
        CopyTargetColumn column;
        column.name = row[2];
        column.native_type = row[4];
        TypeOf(row[3], column);
        // Any is_nullable value other than "NO" counts as nullable.
        column.nullable = row[5] != "NO";
        if (keys && row[6] == "PRI") target.keys.push_back(column.name);
        target.columns.push_back(std::move(column));
    }
    return target;
}

void CreateMySqlCopyTable(st_mysql* my, const std::vector<std::string>& parts,
                          const std::vector<std::pair<std::string, std::string>>& columns) {
    std::vector<std::string> definitions;
    for (const auto& [name, type] : columns) definitions.push_back(Quote(name) + " " + type);
    // Column types are written into the SQL verbatim. An existing table is left unchanged.
    Query(my, fmt::format("CREATE TABLE IF NOT EXISTS {} ({}) CHARSET = utf8mb4", QualifiedName(parts),
                          fmt::join(definitions, ", ")));
}

void WriteMySqlCopy(st_mysql* my, const CopyWrite& write, uint64_t& written) {
    MySqlTransport transport(my, write);
    // The script's transaction turns auto-commit off and opens on the
    // server only with its first statement; START TRANSACTION would commit
    // what it holds.
    const bool inTransaction =
        (my->server_status & SERVER_STATUS_IN_TRANS) != 0 || (my->server_status & SERVER_STATUS_AUTOCOMMIT) == 0;
    // Whether a transaction is already open goes along with the transport. Auto-commit off counts
    // as open even before any statement, e.g. right after SET autocommit = 0.
    WriteInChunks(transport, write, 10000, inTransaction, written);
}

}  // namespace dbi
