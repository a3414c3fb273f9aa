/*
 * Writes the values of a CopyWrite into a PostgreSQL table, and probes or creates that table.
 * PostgresTransport is the CopyTransport that WriteInChunks drives through begin, write for each
 * run of rows, then commit or rollback. Each write either streams COPY FROM STDIN text or, when
 * merging, sends multi-row INSERT ... ON CONFLICT DO UPDATE statements with text parameters. The
 * public functions hold the handle's mutex for all their work on the connection.
 */
#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <Poco/Data/PostgreSQL/PostgreSQLException.h>
#include <Poco/Data/PostgreSQL/SessionHandle.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "connector/copy/copy_chunks.h"
#include "connector/postgresql/postgresql.h"

namespace dbi {
namespace {

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Strips trailing newlines and spaces from a libpq message; a null message gives an empty string.
std::string Trimmed(const char* message) {
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

[[noreturn]] void Fail(const std::string& message) { throw Poco::Data::PostgreSQL::StatementException(message); }

// Sends the statement with text parameters and lets the server infer their types. Any status other
// than expected throws, with the result's message, or the connection's message when no result came
// back.
ResultPtr Run(PGconn* conn, const std::string& sql, const std::vector<const char*>& params = {},
              const std::vector<int>& lengths = {}, ExecStatusType expected = PGRES_COMMAND_OK) {
    ResultPtr result(PQexecParams(conn, sql.c_str(), static_cast<int>(params.size()), nullptr, params.data(),
                                  lengths.empty() ? nullptr : lengths.data(), nullptr, 0),
                     &PQclear);
    if (!result || PQresultStatus(result.get()) != expected)
        Fail(Trimmed(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(conn)));
    return result;
}

PGconn* Connected(PostgresHandle& handle) {
    PGconn* conn = handle;
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK)
        throw Poco::Data::PostgreSQL::ConnectionException("not connected");
    return conn;
}

// Sets only type for most types; the 1700 case also marks the column as decimal. Any type not
// listed is sent as text.
void TypeOf(Oid oid, CopyTargetColumn& column) {
    switch (oid) {
    case 16: column.type = kCopyBool; break;
    case 21: column.type = kCopyInt16; break;
    case 23: column.type = kCopyInt32; break;
    case 20: column.type = kCopyInt64; break;
    case 700: column.type = kCopyFloat; break;
    case 701: column.type = kCopyDouble; break;
    case 1700:
        column.type = kCopyString;
        column.decimal = true;
        break;
    case 17: column.type = kCopyBlob; break;
    case 1082: column.type = kCopyDate; break;
    case 1083: column.type = kCopyTime; break;
    case 1114:
    case 1184: column.type = kCopyTimestamp; break;
    case 2950: column.type = kCopyUuid; break;
    default: column.type = kCopyString; break;  // text, varchar, json, ...: the server reads the text
    }
}

// Lowercase hex digits indexed by a 4-bit value: for byte 0xAB, c >> 4 is 10 and gives 'a', and c
// & 15 is 11 and gives 'b'.
const char kHex[] = "0123456789abcdef";

// Numbers in their shortest exact text, without fmt's general machinery:
// a copy formats one for every row and numeric column.
template <class T>
void AppendNumber(std::string& out, T value) {
    char digits[32];
    // With no format given, to_chars writes the shortest text that reads back as the same value.
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// COPY's text form escapes backslash, tab, newline and carriage return;
// the stretches between them are appended whole.
void AppendEscaped(std::string& out, std::string_view text) {
    // For example, "a<TAB>b" appends "a", then backslash-t, then "b".
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* escape = nullptr;
        switch (text[i]) {
        case '\\': escape = "\\\\"; break;
        case '\t': escape = "\\t"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        default: continue;
        }
        out.append(text.data() + from, i - from);
        out += escape;
        from = i + 1;
    }
    out.append(text.data() + from, text.size() - from);
}

// One value in COPY's text form.
void AppendCopyValue(std::string& out, const CopyColumnValues& values, std::size_t row) {
    // COPY's text form spells NULL as \N.
    if (values.null[row]) {
        out += "\\N";
        return;
    }
    switch (values.storage) {
    case CopyStorage::Boolean: out += values.ints[row] != 0 ? 't' : 'f'; break;
    case CopyStorage::Integer: AppendNumber(out, values.ints[row]); break;
    case CopyStorage::Real: {
        const double d = values.reals[row];
        // NaN and infinities are spelled out in words rather than left to to_chars.
        if (std::isnan(d)) out += "NaN";
        else if (std::isinf(d)) out += d > 0 ? "Infinity" : "-Infinity";
        else AppendNumber(out, d);
        break;
    }
    case CopyStorage::Text: AppendEscaped(out, values.text(row)); break;
    case CopyStorage::Bytes:
        // The literal is two backslashes and x; COPY's unescaping leaves \x followed by the hex
        // digits.
        out += "\\\\x";
        for (unsigned char c : values.text(row)) {
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        break;
    }
}

// One value as a text parameter of INSERT.
std::string ParameterText(const CopyColumnValues& values, std::size_t row) {
    // Parameters are not escaped, so text goes as it is and bytes carry a single backslash before
    // x. Other storages reuse the COPY form, which needs no escaping for numbers and booleans.
    std::string out;
    switch (values.storage) {
    case CopyStorage::Text: return std::string(values.text(row));
    case CopyStorage::Bytes:
        out = "\\x";
        for (unsigned char c : values.text(row)) {
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        return out;
    default: AppendCopyValue(out, values, row); return out;
    }
}

// Keeps a reference to the CopyWrite, which must outlive the transport.
class PostgresTransport : public CopyTransport {
public:
    PostgresTransport(PGconn* conn, const CopyWrite& write) : conn_(conn), write_(write) {}

    void begin() override { Run(conn_, "BEGIN"); }
    void commit() override { Run(conn_, "COMMIT"); }
    // The rollback's result is freed and not checked.
    void rollback() override { ResultPtr(PQexec(conn_, "ROLLBACK"), &PQclear); }

    void write(const CopyRun& run, std::size_t first, std::size_t end) override {
        if (write_.merge) upsert(run, first, end);
        else copy(run, first, end);
    }

private:
    // Gives the quoted names in the order of run.columns, which is also the order in which values
    // are written.
    std::vector<std::string> names(const CopyRun& run) const {
        std::vector<std::string> out;
        for (std::size_t c : run.columns) out.push_back(QuoteIdentifier(write_.target.columns[c].name));
        return out;
    }

    void copy(const CopyRun& run, std::size_t first, std::size_t end) {
        // The table name is used as the probe stored it, already quoted.
        const std::string sql =
            fmt::format("COPY {} ({}) FROM STDIN", write_.target.table, fmt::join(names(run), ","));
        ResultPtr started(PQexec(conn_, sql.c_str()), &PQclear);
        if (!started || PQresultStatus(started.get()) != PGRES_COPY_IN)
            Fail(Trimmed(started ? PQresultErrorMessage(started.get()) : PQerrorMessage(conn_)));
        std::string buffer;
        for (std::size_t row = first; row < end; ++row) {
            bool firstColumn = true;
            for (std::size_t c : run.columns) {
                if (!firstColumn) buffer += '\t';
                firstColumn = false;
                AppendCopyValue(buffer, write_.values[c], row);
            }
            buffer += '\n';
            // Hands the buffer to libpq once it reaches 1 MiB (1048576 bytes), so memory use does
            // not grow with the row count.
            if (buffer.size() >= (1u << 20)) send(buffer);
        }
        send(buffer);
        // Ends the copy and then reads its result, where the server reports bad rows.
        if (PQputCopyEnd(conn_, nullptr) != 1) Fail(Trimmed(PQerrorMessage(conn_)));
        finish();
    }

    void send(std::string& buffer) {
        if (!buffer.empty() && PQputCopyData(conn_, buffer.data(), static_cast<int>(buffer.size())) != 1)
            Fail(Trimmed(PQerrorMessage(conn_)));
        buffer.clear();
    }

    // Reads every result, so the connection is idle again; raises the first error.
    void finish() {
        std::string error;
        while (PGresult* raw = PQgetResult(conn_)) {
            ResultPtr result(raw, &PQclear);
            if (PQresultStatus(raw) != PGRES_COMMAND_OK && error.empty()) error = Trimmed(PQresultErrorMessage(raw));
        }
        if (!error.empty()) Fail(error);
    }

    void upsert(const CopyRun& run, std::size_t first, std::size_t end) {
        std::vector<std::string> keys, updates;
        for (const std::string& key : write_.target.keys) keys.push_back(QuoteIdentifier(key));
        for (std::size_t c : run.columns) {
            const std::string& name = write_.target.columns[c].name;
            // Key columns are left out of the SET list.
            if (std::find(write_.target.keys.begin(), write_.target.keys.end(), name) == write_.target.keys.end())
                updates.push_back(fmt::format("{0} = EXCLUDED.{0}", QuoteIdentifier(name)));
        }
        // When every column is a key, a key is set to itself so that DO UPDATE still has a clause.
        if (updates.empty()) updates.push_back(fmt::format("{0} = EXCLUDED.{0}", keys.front()));
        const std::size_t width = run.columns.size();
        // Limits each statement to 65535 parameters. For example, 3 columns give 21845 rows per
        // statement, and a row wider than 65535 columns still gets one row.
        const std::size_t perStatement = std::max<std::size_t>(1, 65535 / std::max<std::size_t>(width, 1));
        for (std::size_t from = first; from < end; from += perStatement) {
            const std::size_t to = std::min(end, from + perStatement);
            std::vector<std::string> rows, texts;
            std::vector<uint8_t> nulls;
            // Placeholders restart at $1 for each statement.
            int marker = 1;
            for (std::size_t row = from; row < to; ++row) {
                std::vector<std::string> markers;
                for (std::size_t c : run.columns) {
                    markers.push_back(fmt::format("${}", marker++));
                    nulls.push_back(write_.values[c].null[row]);
                    texts.push_back(nulls.back() ? std::string() : ParameterText(write_.values[c], row));
                }
                rows.push_back(fmt::format("({})", fmt::join(markers, ",")));
            }
            std::vector<const char*> params;
            std::vector<int> lengths;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                // A null becomes a null parameter pointer; its empty text gives a length of 0.
                params.push_back(nulls[i] ? nullptr : texts[i].c_str());
                lengths.push_back(static_cast<int>(texts[i].size()));
            }
            const std::string sql = fmt::format("INSERT INTO {} ({}) VALUES {} ON CONFLICT ({}) DO UPDATE SET {}",
                                                write_.target.table, fmt::join(names(run), ","),
                                                fmt::join(rows, ","), fmt::join(keys, ","), fmt::join(updates, ", "));
            Run(conn_, sql, params, lengths);
        }
    }

    PGconn* conn_;
    const CopyWrite& write_;
};

}  // namespace

// The name is resolved with to_regclass. An unknown name gives no rows, so the returned target has
// no columns, and the key query is skipped.
CopyTarget ProbePostgresCopyTarget(PostgresHandle& handle, const std::string& name, bool keys) {
    Poco::FastMutex::ScopedLock lock(handle.mutex());
    PGconn* conn = Connected(handle);
    CopyTarget target;
    const std::vector<const char*> params = {name.c_str()};
    ResultPtr columns = Run(conn,
                            "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.atttypid, NOT a.attnotnull, "
                            "quote_ident(n.nspname) || '.' || quote_ident(c.relname) "
                            "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                            "JOIN pg_attribute a ON a.attrelid = c.oid "
                            "WHERE c.oid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped "
                            "ORDER BY a.attnum",
                            params, {}, PGRES_TUPLES_OK);
    // Columns come in attnum order with dropped ones left out. Every row carries the same quoted
    // schema.table text, which is stored as target.table.
    for (int row = 0; row < PQntuples(columns.get()); ++row) {
        CopyTargetColumn column;
        column.name = PQgetvalue(columns.get(), row, 0);
        column.native_type = PQgetvalue(columns.get(), row, 1);
        TypeOf(static_cast<Oid>(std::strtoul(PQgetvalue(columns.get(), row, 2), nullptr, 10)), column);
        // The server sends booleans as "t" or "f" in text results.
        column.nullable = std::string(PQgetvalue(columns.get(), row, 3)) == "t";
        target.table = PQgetvalue(columns.get(), row, 4);
        target.columns.push_back(std::move(column));
    }
    if (keys && !target.columns.empty()) {
        ResultPtr primary = Run(conn,
                                "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                                "AND a.attnum = ANY(i.indkey) WHERE i.indrelid = to_regclass($1) AND i.indisprimary",
                                params, {}, PGRES_TUPLES_OK);
        // Only the primary key's columns are returned as keys.
        for (int row = 0; row < PQntuples(primary.get()); ++row) target.keys.push_back(PQgetvalue(primary.get(), row, 0));
    }
    return target;
}

void CreatePostgresCopyTable(PostgresHandle& handle, const std::vector<std::string>& parts,
                             const std::vector<std::pair<std::string, std::string>>& columns) {
    std::vector<std::string> quoted, definitions;
    // Folded as the server folds the unquoted name the probe resolves.
    for (std::string part : parts) {
        // For example, parts "Sales" and "Orders" become "sales"."orders", which is the table the
        // probe finds for the unquoted name Sales.Orders.
        for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        quoted.push_back(QuoteIdentifier(part));
    }
    // Column types are inserted into the SQL as given, without quoting.
    for (const auto& [name, type] : columns) definitions.push_back(QuoteIdentifier(name) + " " + type);
    Poco::FastMutex::ScopedLock lock(handle.mutex());
    Run(Connected(handle),
        fmt::format("CREATE TABLE IF NOT EXISTS {} ({})", fmt::join(quoted, "."), fmt::join(definitions, ", ")));
}

void WritePostgresCopy(PostgresHandle& handle, const CopyWrite& write, uint64_t& written) {
    Poco::FastMutex::ScopedLock lock(handle.mutex());
    PGconn* conn = Connected(handle);
    PostgresTransport transport(conn, write);
    // Tells WriteInChunks whether the connection is already in a transaction; rows written are
    // counted through written.
    WriteInChunks(transport, write, 10000, PQtransactionStatus(conn) != PQTRANS_IDLE, written);
}

}  // namespace dbi
