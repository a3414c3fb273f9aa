// dbi_copy on SQLite against its floor, whole processes, cold: 100,000 rows
// of five columns (int, bigint, double, text, timestamp), row-wise and
// column-wise.  The floor builds the same host table with the kernel, then
// runs one prepared INSERT per row in one transaction, reading the table
// as the copy does.  Goal: at most 1.5x the floor.
//
//   bench_copy_sqlite [--rounds N]            measure
//   bench_copy_sqlite --floor rows|columns DB one run of the floor
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sqlite3.h>
#include <unistd.h>
#include <zorn.h>

#include "process_measure.h"

namespace {

// The row count for both the floor and the scripts; each script errors unless dbi_copy reports
// exactly this many.
constexpr int kRows = 100000;
// Two statements in one string, both run by sqlite3_exec, so every floor run starts from an empty
// table.
constexpr const char* kCreate =
    "DROP TABLE IF EXISTS bench_copy; CREATE TABLE bench_copy (a INT, b BIGINT, c DOUBLE, d TEXT, e TIMESTAMP)";

// Accepts SQLITE_ROW and SQLITE_DONE, the success results of sqlite3_step. Any other code prints
// SQLite's message and exits the process with status 2.
void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(2);
    }
}

void Exec(sqlite3* db, const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

// The script's values of row i.
void SetRow(ZContext* ctx, ZTable* row, int i) {
    // For i = 3 this gives a = 3, b = 3000, c = 1.0, d = "text value" and e = 45000.5, the values
    // the script writes for that row.
    Zorn_SetInt(ctx, Zorn_HashSetSZString(ctx, row, "a"), i);
    Zorn_SetInt64(ctx, Zorn_HashSetSZString(ctx, row, "b"), static_cast<int64_t>(i) * 1000);
    Zorn_SetReal(ctx, Zorn_HashSetSZString(ctx, row, "c"), i / 3.0);
    Zorn_SetStringEx(ctx, Zorn_HashSetSZString(ctx, row, "d"), "text value", 10);
    Zorn_SetReal(ctx, Zorn_HashSetSZString(ctx, row, "e"), 45000.5);
}

int Floor(const char* path) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(path, &db), db, "open");
    Exec(db, kCreate);
    ZContext* ctx = Zorn_NewContext(nullptr, nullptr);
    TObject* rows = Zorn_NewHash(ctx, kRows);
    // Builds the whole host table, with row tables keyed 0 to kRows - 1, before the transaction,
    // so that work counts in the floor's time as building data counts in the script's.
    for (int i = 0; i < kRows; ++i) SetRow(ctx, Zorn_ForceTable(ctx, Zorn_HashSetInt(ctx, rows->v.t, i), 5)->v.t, i);
    Exec(db, "BEGIN");
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO bench_copy (a, b, c, d, e) VALUES (?, ?, ?, ?, ?)", -1, &stmt, nullptr),
          db, "prepare");
    // Reads each value back by key for every row, as the copy reads the host table. Column e is
    // bound as fixed text, not as the stored real.
    for (int i = 0; i < kRows; ++i) {
        ZTable* row = Zorn_HashGetInt(rows->v.t, i)->v.t;
        const TObject* d = Zorn_HashGetSZString(row, "d");
        sqlite3_bind_int64(stmt, 1, Zorn_AsInt(Zorn_HashGetSZString(row, "a")));
        sqlite3_bind_int64(stmt, 2, Zorn_AsInt64(Zorn_HashGetSZString(row, "b")));
        sqlite3_bind_double(stmt, 3, Zorn_AsDouble(Zorn_HashGetSZString(row, "c")));
        sqlite3_bind_text(stmt, 4, Zorn_AsString(d), Zorn_StringLen(d), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 5, "2023-03-15 12:00:00.000", -1, SQLITE_STATIC);
        Check(sqlite3_step(stmt), db, "step");
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    Exec(db, "COMMIT");
    // The host table is freed before the context it was made in.
    Zorn_FreeObjectContent(rows);
    Zorn_FreeObj(rows);
    Zorn_FreeContext(ctx);
    sqlite3_close(db);
    return 0;
}

// Column-wise data is one table of five arrays keyed by column name; row-wise data is an array of
// row tables. Both hold what SetRow writes, and the script errors unless dbi_copy reports kRows
// rows.
std::string Script(const std::string& db, bool columnWise) {
    std::string s = "local r = dbi_session(\"sqlite:" + db + "\")\n"
                    "if r[0] ~= 0 then error(tostring(r[1])) end\n"
                    "local db = r[1]\n"
                    "dbi_exec(db, \"DROP TABLE IF EXISTS bench_copy\")\n"
                    "dbi_exec(db, \"CREATE TABLE bench_copy (a INT, b BIGINT, c DOUBLE, d TEXT, e TIMESTAMP)\")\n";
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
    s += "local x = dbi_copy(db, \"bench_copy\", data)\n"
         "if x[0] ~= 0 or x[1] ~= " + std::to_string(kRows) + " then error(tostring(x[1])) end\n";
    return s;
}

// Builds the path from the byte count readlink returns, since readlink writes no terminating NUL;
// falls back to the bare program name.
std::string SelfPath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "bench_copy_sqlite";
    return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
    // A child started with --floor, a mode word and a database path runs one floor and exits with
    // its status.
    if (argc == 4 && std::strcmp(argv[1], "--floor") == 0) return Floor(argv[3]);
    const int rounds = bench::RoundsFromArgs(argc, argv, 5);
    // One temporary file is shared by the script and the floor; each run drops and recreates
    // bench_copy in it.
    bench::TempFile dbFile(".sqlite", "");
    const std::string db = dbFile.path();
    const std::string self = SelfPath();
    for (bool columnWise : {false, true}) {
        bench::TempFile zs(".zs", Script(db, columnWise));
        bench::Subject zorn{columnWise ? "zorn + dbi_copy column-wise" : "zorn + dbi_copy row-wise",
                            {ZORN_RUNNER, zs.path()},
                            {}};
        // A fresh floor subject for each layout keeps the two comparisons' runs apart.
        bench::Subject floor{"sqlite3 by hand", {self, "--floor", "rows", db}, {}};
        bench::Measure({&zorn, &floor}, rounds);
        std::printf("100,000 rows of five columns, whole processes, cold (%d rounds)\n", rounds);
        bench::PrintSubject(zorn);
        bench::PrintSubject(floor);
        const double ratio = zorn.MedianSeconds() / floor.MedianSeconds();
        // Only the wall time ratio is judged against the goal.
        std::printf("  wall time ratio %.2f (goal <= 1.50: %s)\n", ratio, ratio <= 1.5 ? "met" : "NOT met");
    }
    return 0;
}
