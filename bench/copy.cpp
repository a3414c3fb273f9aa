// dbi_copy against each database's own bulk path, whole processes, cold:
// 100,000 rows of five columns (int, bigint, double, text, timestamp),
// row-wise and column-wise, from a zorn script that builds its table and
// copies it.  The floor builds the same host table with the kernel, reads
// it back value by value as the copy does, and writes it through the
// client library's bulk path:
//
//   SQLite      one prepared INSERT per row in one transaction   goal <= 1.5x
//   PostgreSQL  libpq COPY ... FROM STDIN (text form)             goal <= 2x
//   MariaDB     prepared INSERTs of 1,000 rows in one transaction  goal <= 2x
//
// The servers are the test servers (scripts/test-services env); a backend
// whose settings are missing is passed over with a word.
//
//   bench_copy [--backend sqlite|postgresql|mysql] [--rounds N]  measure
//   bench_copy --floor sqlite|postgresql|mysql [DB]               one run of a floor
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libpq-fe.h>
#include <mysql.h>
#include <sqlite3.h>
#include <unistd.h>
#include <zorn.h>

#include "process_measure.h"
#include "zorn_script.h"

namespace {

// Every floor writes this many rows, and every script checks that dbi_copy reports exactly this
// count.
constexpr int kRows = 100000;
constexpr int kRowsPerInsert = 1000;  // the MariaDB floor's chunk
// The day number the script gives the timestamp column, and its text.
constexpr const char* kTimestampText = "2023-03-15 12:00:00.000";

using bench::Env;
using bench::Fail;

// ---- the host table every floor reads -------------------------------------

struct HostRows {
    // Declared before rows so it is initialized first: member initializers run in declaration
    // order, and rows is made in this context.
    ZContext* ctx = Zorn_NewContext(nullptr, nullptr);
    // The outer table of host rows, keyed by the integers 0 to kRows - 1 as the row-wise script's
    // data is.
    TObject* rows = Zorn_NewHash(ctx, kRows);

    // Fills row i with the values the script gives it: for i = 3 that is a = 3, b = 3000, c = 1.0,
    // d = "text value" and e = 45000.5. The floors never read e; they send kTimestampText for that
    // column instead.
    HostRows() {
        for (int i = 0; i < kRows; ++i) {
            ZTable* row = Zorn_ForceTable(ctx, Zorn_HashSetInt(ctx, rows->v.t, i), 5)->v.t;
            Zorn_SetInt(ctx, Zorn_HashSetSZString(ctx, row, "a"), i);
            Zorn_SetInt64(ctx, Zorn_HashSetSZString(ctx, row, "b"), static_cast<int64_t>(i) * 1000);
            Zorn_SetReal(ctx, Zorn_HashSetSZString(ctx, row, "c"), i / 3.0);
            Zorn_SetStringEx(ctx, Zorn_HashSetSZString(ctx, row, "d"), "text value", 10);
            Zorn_SetReal(ctx, Zorn_HashSetSZString(ctx, row, "e"), 45000.5);
        }
    }
    // Frees in reverse order of construction: the rows' contents, then the outer object, and the
    // context last.
    ~HostRows() {
        Zorn_FreeObjectContent(rows);
        Zorn_FreeObj(rows);
        Zorn_FreeContext(ctx);
    }
    // A copy would share ctx and rows, so a second destructor would free them again; copying is
    // therefore deleted.
    HostRows(const HostRows&) = delete;
    HostRows& operator=(const HostRows&) = delete;

    // One row's values as the floors send them.
    struct Row {
        int32_t a;
        int64_t b;
        double c;
        const char* d;
        int32_t d_len;
    };
    // Looks up each read column by key on every call, so a floor pays for reading the host table
    // value by value, as the copy does. Nothing is cached between rows.
    Row row(int i) const {
        ZTable* r = Zorn_HashGetInt(rows->v.t, i)->v.t;
        const TObject* d = Zorn_HashGetSZString(r, "d");
        return {Zorn_AsInt(Zorn_HashGetSZString(r, "a")), Zorn_AsInt64(Zorn_HashGetSZString(r, "b")),
                Zorn_AsDouble(Zorn_HashGetSZString(r, "c")), Zorn_AsString(d), Zorn_StringLen(d)};
    }
};

// ---- SQLite ------------------------------------------------------------------

void SqliteCheck(int rc, sqlite3* db, const char* what) {
    // SQLITE_ROW and SQLITE_DONE are the success results of sqlite3_step, so they pass along with
    // SQLITE_OK.
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(std::string(what) + ": " + sqlite3_errmsg(db));
}

void SqliteExec(sqlite3* db, const char* sql) { SqliteCheck(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

int SqliteFloor(const char* path) {
    sqlite3* db = nullptr;
    SqliteCheck(sqlite3_open(path, &db), db, "open");
    // The table is dropped and created again in each run, so every round starts from an empty
    // table.
    SqliteExec(db, "DROP TABLE IF EXISTS bench_copy; "
                   "CREATE TABLE bench_copy (a INT, b BIGINT, c DOUBLE, d TEXT, e TIMESTAMP)");
    // Built inside the floor process after the table exists, so building the host table counts in
    // the floor's time, as building data counts in the script's.
    const HostRows host;
    // All 100,000 inserts share one transaction, so the database commits once rather than once per
    // row.
    SqliteExec(db, "BEGIN");
    sqlite3_stmt* stmt = nullptr;
    SqliteCheck(sqlite3_prepare_v2(db, "INSERT INTO bench_copy (a, b, c, d, e) VALUES (?, ?, ?, ?, ?)", -1, &stmt,
                                   nullptr),
                db, "prepare");
    for (int i = 0; i < kRows; ++i) {
        const HostRows::Row r = host.row(i);
        sqlite3_bind_int64(stmt, 1, r.a);
        sqlite3_bind_int64(stmt, 2, r.b);
        sqlite3_bind_double(stmt, 3, r.c);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text. The timestamp below uses
        // SQLITE_STATIC because a string literal lives for the whole program.
        sqlite3_bind_text(stmt, 4, r.d, r.d_len, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 5, kTimestampText, -1, SQLITE_STATIC);
        SqliteCheck(sqlite3_step(stmt), db, "step");
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    SqliteExec(db, "COMMIT");
    sqlite3_close(db);
    return 0;
}

// ---- PostgreSQL --------------------------------------------------------------

std::string PostgresConninfo() {
    return "host=" + Env("DBI_TEST_PG_HOST") + " port=" + Env("DBI_TEST_PG_PORT") + " user=" + Env("DBI_TEST_PG_USER") +
           " password=" + Env("DBI_TEST_PG_PASSWORD") + " dbname=" + Env("DBI_TEST_PG_DB");
}

// Fails unless the statement's status is the expected one: PGRES_COMMAND_OK for plain commands, or
// PGRES_COPY_IN for the COPY that opens the data stream.
void PostgresRun(PGconn* conn, const char* sql, ExecStatusType expected) {
    PGresult* result = PQexec(conn, sql);
    if (PQresultStatus(result) != expected) Fail(std::string(sql) + ": " + PQerrorMessage(conn));
    PQclear(result);
}

// Appends the value in decimal. For a double without a precision, std::to_chars gives the shortest
// text that reads back to the same value; for example, 1.0 / 3 gives 0.3333333333333333.
template <class T>
void AppendNumber(std::string& out, T value) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, static_cast<std::size_t>(end - buf));
}

int PostgresFloor() {
    PGconn* conn = PQconnectdb(PostgresConninfo().c_str());
    if (PQstatus(conn) != CONNECTION_OK) Fail(PQerrorMessage(conn));
    // DROP TABLE IF EXISTS on a missing table sends a NOTICE; raising the threshold to warning
    // keeps that notice out of the output.
    PostgresRun(conn, "SET client_min_messages = warning", PGRES_COMMAND_OK);
    PostgresRun(conn, "DROP TABLE IF EXISTS bench_copy", PGRES_COMMAND_OK);
    PostgresRun(conn, "CREATE TABLE bench_copy (a INT, b BIGINT, c DOUBLE PRECISION, d TEXT, e TIMESTAMP)",
                PGRES_COMMAND_OK);
    const HostRows host;
    PostgresRun(conn, "COPY bench_copy (a, b, c, d, e) FROM STDIN", PGRES_COPY_IN);
    // Holds rows in COPY's text form, with columns separated by tabs and each row ended by a
    // newline. Row 3 becomes 3, 3000, 1, text value and the timestamp text, separated by tabs.
    std::string buffer;
    for (int i = 0; i < kRows; ++i) {
        const HostRows::Row r = host.row(i);
        AppendNumber(buffer, r.a);
        buffer += '\t';
        AppendNumber(buffer, r.b);
        buffer += '\t';
        AppendNumber(buffer, r.c);
        buffer += '\t';
        buffer.append(r.d, static_cast<std::size_t>(r.d_len));  // no tab, newline or backslash to escape
        buffer += '\t';
        buffer += kTimestampText;
        buffer += '\n';
        // Sends the buffer once it reaches 1 MiB (1 << 20 = 1,048,576 bytes), keeping memory
        // bounded with few calls. PQputCopyData returns 1 when the data is queued.
        if (buffer.size() >= (1u << 20)) {
            if (PQputCopyData(conn, buffer.data(), static_cast<int>(buffer.size())) != 1) Fail(PQerrorMessage(conn));
            buffer.clear();
        }
    }
    if (!buffer.empty() && PQputCopyData(conn, buffer.data(), static_cast<int>(buffer.size())) != 1)
        Fail(PQerrorMessage(conn));
    // Ends the stream with no error message, so the server completes the COPY; its outcome arrives
    // as the results read below.
    if (PQputCopyEnd(conn, nullptr) != 1) Fail(PQerrorMessage(conn));
    // Reads results until PQgetResult returns null, so the COPY's final status is seen; each
    // result must be PGRES_COMMAND_OK.
    while (PGresult* result = PQgetResult(conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK) Fail(PQresultErrorMessage(result));
        PQclear(result);
    }
    PQfinish(conn);
    return 0;
}

// ---- MariaDB -----------------------------------------------------------------

void MySqlQuery(MYSQL* my, const char* sql) {
    if (mysql_query(my, sql) != 0) Fail(std::string(sql) + ": " + mysql_error(my));
}

// Builds one INSERT with rows groups of five placeholders. For example, rows = 2 gives VALUES
// (?,?,?,?,?),(?,?,?,?,?); with kRowsPerInsert that is 5,000 parameters per statement.
MYSQL_STMT* MySqlPrepare(MYSQL* my, int rows) {
    std::string sql = "INSERT INTO bench_copy (a, b, c, d, e) VALUES ";
    for (int i = 0; i < rows; ++i) sql += i == 0 ? "(?,?,?,?,?)" : ",(?,?,?,?,?)";
    MYSQL_STMT* stmt = mysql_stmt_init(my);
    if (stmt == nullptr || mysql_stmt_prepare(stmt, sql.data(), sql.size()) != 0) Fail(mysql_error(my));
    return stmt;
}

int MySqlFloor() {
    MYSQL* my = mysql_init(nullptr);
    if (mysql_real_connect(my, Env("DBI_TEST_MYSQL_HOST").c_str(), Env("DBI_TEST_MYSQL_USER").c_str(),
                           Env("DBI_TEST_MYSQL_PASSWORD").c_str(), Env("DBI_TEST_MYSQL_DB").c_str(),
                           static_cast<unsigned>(std::atoi(Env("DBI_TEST_MYSQL_PORT").c_str())), nullptr,
                           0) == nullptr)
        Fail(mysql_error(my));
    MySqlQuery(my, "DROP TABLE IF EXISTS bench_copy");
    MySqlQuery(my, "CREATE TABLE bench_copy (a INT, b BIGINT, c DOUBLE, d TEXT, e DATETIME(3))");
    const HostRows host;
    // Prepared once and run kRows / kRowsPerInsert = 100,000 / 1,000 = 100 times.
    MYSQL_STMT* stmt = MySqlPrepare(my, kRowsPerInsert);
    // Row k's column j is binds[k * 5 + j].
    std::vector<MYSQL_BIND> binds(kRowsPerInsert * 5);
    // The binds point into these values and lengths, so they live in vectors that outlast
    // mysql_stmt_execute rather than in loop locals.
    std::vector<HostRows::Row> values(kRowsPerInsert);
    std::vector<unsigned long> lengths(kRowsPerInsert);
    // Value-initialized, so minute, second and second_part are zero. With the fields set below, it
    // holds the same instant as kTimestampText, and every row's e bind shares it.
    MYSQL_TIME stamp{};
    stamp.year = 2023, stamp.month = 3, stamp.day = 15, stamp.hour = 12;
    stamp.time_type = MYSQL_TIMESTAMP_DATETIME;
    MySqlQuery(my, "START TRANSACTION");
    for (int first = 0; first < kRows; first += kRowsPerInsert) {
        // Clears every bind before each chunk so that the fields not set below, such as is_null,
        // are zero.
        std::memset(binds.data(), 0, binds.size() * sizeof(MYSQL_BIND));
        for (int k = 0; k < kRowsPerInsert; ++k) {
            HostRows::Row& r = values[k];
            r = host.row(first + k);
            lengths[k] = static_cast<unsigned long>(r.d_len);
            MYSQL_BIND* b = &binds[k * 5];
            b[0].buffer_type = MYSQL_TYPE_LONG, b[0].buffer = &r.a;
            b[1].buffer_type = MYSQL_TYPE_LONGLONG, b[1].buffer = &r.b;
            b[2].buffer_type = MYSQL_TYPE_DOUBLE, b[2].buffer = &r.c;
            b[3].buffer_type = MYSQL_TYPE_STRING, b[3].buffer = const_cast<char*>(r.d);
            b[3].buffer_length = lengths[k], b[3].length = &lengths[k];
            b[4].buffer_type = MYSQL_TYPE_DATETIME, b[4].buffer = &stamp;
        }
        // The rewritten binds are passed again for each chunk; a failure in either call stops the
        // run.
        if (mysql_stmt_bind_param(stmt, binds.data()) != 0 || mysql_stmt_execute(stmt) != 0)
            Fail(mysql_stmt_error(stmt));
    }
    MySqlQuery(my, "COMMIT");
    mysql_stmt_close(stmt);
    mysql_close(my);
    return 0;
}

// ---- the measurement ---------------------------------------------------------

struct Backend {
    std::string name;        // as --backend and --floor take it
    std::string label;       // for the report
    std::string floor_name;  // what the floor runs
    // The largest ratio of the script's median wall time to the floor's that still counts as met.
    double goal;
    std::string url;         // the script's session; empty: not configured
    std::string create;      // the script's CREATE TABLE
};

// Opens a session on backend.url, drops and creates bench_copy, builds 100,000 rows and hands them
// to dbi_copy. Row-wise data is an array of row tables; column-wise data is one table of five
// arrays keyed by column name. Both hold the values HostRows holds.
std::string Script(const Backend& backend, bool columnWise) {
    std::string s = "local r = dbi_session(" + ZornLiteral(backend.url) +
                    ")\n"
                    "if r[0] ~= 0 then error(tostring(r[1])) end\n"
                    "local db = r[1]\n"
                    "dbi_exec(db, \"DROP TABLE IF EXISTS bench_copy\")\n"
                    "r = dbi_exec(db, " + ZornLiteral(backend.create) + ")\n"
                    "if r[0] ~= 0 then error(tostring(r[1])) end\n";
    const std::string last = std::to_string(kRows - 1);
    if (columnWise)
        s += "local data = {a = {}, b = {}, c = {}, d = {}, e = {}}\n"
             "for i = 0, " + last + " do\n"
             "  data.a[i] = i\n  data.b[i] = i * 1000\n  data.c[i] = i / 3\n  data.d[i] = \"text value\"\n"
             "  data.e[i] = 45000.5\n"
             "end\n";
    else
        s += "local data = {}\n"
             "for i = 0, " + last + " do\n"
             "  data[i] = {a = i, b = i * 1000, c = i / 3, d = \"text value\", e = 45000.5}\n"
             "end\n";
    // The script errors unless dbi_copy returns status 0 with a count of exactly kRows, so a
    // failed copy is never timed as a fast one.
    s += "local x = dbi_copy(db, \"bench_copy\", data)\n"
         "if x[0] ~= 0 or x[1] ~= " + std::to_string(kRows) + " then error(tostring(x[1])) end\n";
    return s;
}

// readlink adds no terminating NUL, so the string is built from the n bytes it reports. When
// /proc/self/exe cannot be read, the bare program name is used instead.
std::string SelfPath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "bench_copy";
    return std::string(buf, static_cast<std::size_t>(n));
}

// Returns the word after the first argv entry equal to name. The test i + 1 < argc keeps that word
// in range, and an option given last or not at all yields an empty string.
std::string Option(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return "";
}

// A backend without a script URL is skipped with a note rather than failing the whole run.
void Compare(const Backend& backend, const std::vector<std::string>& floorArgv, int rounds) {
    if (backend.url.empty()) {
        std::printf("%s: not configured (start the test servers and eval \"$(scripts/test-services env)\")\n\n",
                    backend.label.c_str());
        return;
    }
    bench::Subject floor{backend.floor_name, floorArgv, {}};
    for (bool columnWise : {false, true}) {
        bench::TempFile zs(".zs", Script(backend, columnWise));
        bench::Subject zorn{columnWise ? "zorn + dbi_copy column-wise" : "zorn + dbi_copy row-wise",
                            {ZORN_RUNNER, zs.path()},
                            {}};
        // One floor subject serves both layouts, so its row-wise runs are cleared before the
        // column-wise measurement.
        floor.runs.clear();
        bench::Measure({&zorn, &floor}, rounds);
        std::printf("%s: 100,000 rows of five columns, whole processes, cold (%d rounds)\n", backend.label.c_str(),
                    rounds);
        bench::PrintSubject(zorn);
        bench::PrintSubject(floor);
        // Compares medians: for example, 1.2 s against 0.8 s gives 1.50, which meets SQLite's 1.5
        // goal because the test is <=.
        const double ratio = zorn.MedianSeconds() / floor.MedianSeconds();
        std::printf("  wall time ratio %.2f (goal <= %.2f: %s), cpu time ratio %.2f\n\n", ratio, backend.goal,
                    ratio <= backend.goal ? "met" : "NOT met", zorn.MedianCpuSeconds() / floor.MedianCpuSeconds());
        // Flushes so each report appears before the next, possibly long, measurement starts.
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Compare measures a floor by running this program again as a child with --floor. The SQLite
    // floor also needs the database path; the others take their servers from the environment.
    if (argc >= 3 && std::strcmp(argv[1], "--floor") == 0) {
        const std::string which = argv[2];
        if (which == "sqlite" && argc == 4) return SqliteFloor(argv[3]);
        if (which == "postgresql") return PostgresFloor();
        if (which == "mysql") return MySqlFloor();
        Fail("usage: bench_copy --floor sqlite DB | postgresql | mysql");
    }
    const int rounds = bench::RoundsFromArgs(argc, argv, 5);
    const std::string only = Option(argc, argv, "--backend");
    const std::string self = SelfPath();
    // One temporary SQLite file serves both the script and the SQLite floor; each drops and
    // recreates bench_copy, so no run sees another's rows.
    bench::TempFile dbFile(".sqlite", "");
    const Backend sqlite{"sqlite", "SQLite", "sqlite3 prepared loop", 1.5, "sqlite:" + dbFile.path(),
                         "CREATE TABLE bench_copy (a INT, b BIGINT, c DOUBLE, d TEXT, e TIMESTAMP)"};
    // Script URLs come from the environment, and an empty one marks the backend as not configured.
    // The floors connect through the separate host, port, user, password and database variables.
    const Backend postgres{"postgresql", "PostgreSQL", "libpq COPY FROM STDIN", 2.0, Env("DBI_TEST_PG_URL"),
                           "CREATE TABLE bench_copy (a INT, b BIGINT, c DOUBLE PRECISION, d TEXT, e TIMESTAMP)"};
    const Backend mysql{"mysql", "MariaDB", "mariadb 1,000-row INSERTs", 2.0, Env("DBI_TEST_MYSQL_URL"),
                        "CREATE TABLE bench_copy (a INT, b BIGINT, c DOUBLE, d TEXT, e DATETIME(3))"};
    // --backend picks one backend by name; without it, all three run in this order.
    if (only.empty() || only == sqlite.name) Compare(sqlite, {self, "--floor", "sqlite", dbFile.path()}, rounds);
    if (only.empty() || only == postgres.name) Compare(postgres, {self, "--floor", "postgresql"}, rounds);
    if (only.empty() || only == mysql.name) Compare(mysql, {self, "--floor", "mysql"}, rounds);
    return 0;
}
