// dbi_exec on SQLite against its floor, SQLite's own C interface driven by
// hand, whole processes, cold:
//
//   per call   20,000 executions of a one-row SELECT with two parameters,
//              each delivered as the host's result record.  The floor
//              prepares, binds, steps and finalizes each call (dbi_exec
//              prepares each call too) and builds the same result record
//              with the host kernel.  Goal: at most 2x the floor.
//   array      100,000 rows inserted by one dbi_exec with two host arrays,
//              inside dbi_trans_begin / dbi_commit.  The floor builds the
//              same two host arrays, then runs one prepared INSERT per row
//              in one transaction.  Goal: at most 1.5x the floor.
//
// The script's own work (its loop, building its arrays) is part of what a
// user waits for, so it is part of the figure; the floor does the same
// work in C++.
//
//   bench_exec_sqlite [--rounds N]              measure
//   bench_exec_sqlite --floor select|insert DB  one run of the floor
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sqlite3.h>
#include <unistd.h>
#include <zorn.h>

#include "process_measure.h"

namespace {

// Both subjects of the per-call comparison run this many SELECTs.
constexpr int kCalls = 20000;
constexpr int kRows = 100000;
// Rows in bench_lookup. The ids cycle through 0 to 999, so each row is looked up kCalls /
// kLookupRows = 20 times.
constexpr int kLookupRows = 1000;
constexpr const char* kSelect = "SELECT id, grp, name FROM bench_lookup WHERE id = ? AND grp = ?";
constexpr const char* kInsert = "INSERT INTO bench_insert (id, name) VALUES (?, ?)";
// Dropped and created in each insert run, so the count check sees only that run's rows.
constexpr const char* kCreateInsert = "DROP TABLE IF EXISTS bench_insert; CREATE TABLE bench_insert (id INTEGER, name TEXT)";

void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(2);
    }
}

void Exec(sqlite3* db, const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

// The row record dbi_exec builds: keys are the column names.
void ColumnToHost(ZContext* ctx, sqlite3_stmt* stmt, int col, TObject* dest) {
    // Follows the type stored in this row's column. Integers within int32 range become ints and
    // wider ones 64-bit ints: 5 goes to Zorn_SetInt, 3,000,000,000 to Zorn_SetInt64. Floats become
    // reals, text keeps its byte length, and NULL or any other type becomes nil.
    switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 v = sqlite3_column_int64(stmt, col);
            if (v >= INT32_MIN && v <= INT32_MAX) Zorn_SetInt(ctx, dest, static_cast<int32_t>(v));
            else Zorn_SetInt64(ctx, dest, v);
            break;
        }
        case SQLITE_FLOAT: Zorn_SetReal(ctx, dest, sqlite3_column_double(stmt, col)); break;
        case SQLITE_TEXT:
            Zorn_SetStringEx(ctx, dest, reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                             sqlite3_column_bytes(stmt, col));
            break;
        default: Zorn_SetNil(ctx, dest); break;
    }
}

// Each call builds the record the script receives: key 0 holds status 0, and key 1 holds a table
// of rows, each keyed by column name. Preparing and finalizing on every call matches dbi_exec
// preparing each call.
int FloorSelect(const char* path) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(path, &db), db, "open");
    ZContext* ctx = Zorn_NewContext(nullptr, nullptr);
    for (int i = 0; i < kCalls; ++i) {
        // grp is id % 7, as when bench_lookup was filled, so each pair names one row: i = 1234
        // gives id 234 and grp 3.
        const int id = i % kLookupRows;
        TObject* result = Zorn_NewObject();
        Zorn_ForceTable(ctx, result, 4);
        Zorn_SetInt(ctx, Zorn_HashSetInt(ctx, result->v.t, 0), 0);
        TObject* rows = Zorn_ForceTable(ctx, Zorn_HashSetInt(ctx, result->v.t, 1), 0);
        sqlite3_stmt* stmt = nullptr;
        Check(sqlite3_prepare_v2(db, kSelect, -1, &stmt, nullptr), db, "prepare");
        sqlite3_bind_int(stmt, 1, id);
        sqlite3_bind_int(stmt, 2, id % 7);
        int n = 0;
        int rc;
        // Rows are numbered from 0 in the rows table, as in the script's result.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            TObject* row = Zorn_ForceTable(ctx, Zorn_HashSetInt(ctx, rows->v.t, n++), 4);
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                ColumnToHost(ctx, stmt, c, Zorn_HashSetSZString(ctx, row->v.t, sqlite3_column_name(stmt, c)));
        }
        // After the loop, rc must be SQLITE_DONE; an error code from sqlite3_step ends the run
        // here.
        Check(rc, db, "step");
        sqlite3_finalize(stmt);
        // Exactly one row is expected; any other count ends the floor with status 2, so a wrong
        // lookup is not timed.
        if (n != 1) {
            std::fprintf(stderr, "floor: %d rows for id %d\n", n, id);
            return 2;
        }
        // Each call's record is freed before the next, so memory does not grow with kCalls.
        Zorn_FreeObjectContent(result);
        Zorn_FreeObj(result);
    }
    Zorn_FreeContext(ctx);
    sqlite3_close(db);
    return 0;
}

int FloorInsert(const char* path) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(path, &db), db, "open");
    Exec(db, kCreateInsert);
    ZContext* ctx = Zorn_NewContext(nullptr, nullptr);
    // The script's two arrays.
    TObject* ids = Zorn_NewHash(ctx, kRows);
    TObject* names = Zorn_NewHash(ctx, kRows);
    // Sets ids[i] = i and names[i] to the text "name i" (for example, "name 42" for i = 42), the
    // same arrays the script builds.
    for (int i = 0; i < kRows; ++i) {
        Zorn_SetInt(ctx, Zorn_HashSetInt(ctx, ids->v.t, i), i);
        const std::string name = "name " + std::to_string(i);
        Zorn_SetStringEx(ctx, Zorn_HashSetInt(ctx, names->v.t, i), name.data(), static_cast<int32_t>(name.size()));
    }
    // One transaction wraps all inserts, matching the script's dbi_trans_begin and dbi_commit.
    Exec(db, "BEGIN");
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db, kInsert, -1, &stmt, nullptr), db, "prepare");
    for (int i = 0; i < kRows; ++i) {
        const TObject* name = Zorn_HashGetInt(names->v.t, i);
        sqlite3_bind_int(stmt, 1, Zorn_AsInt(Zorn_HashGetInt(ids->v.t, i)));
        sqlite3_bind_text(stmt, 2, Zorn_AsString(name), Zorn_StringLen(name), SQLITE_TRANSIENT);
        Check(sqlite3_step(stmt), db, "step");
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    Exec(db, "COMMIT");
    Zorn_FreeObjectContent(ids);
    Zorn_FreeObj(ids);
    Zorn_FreeObjectContent(names);
    Zorn_FreeObj(names);
    Zorn_FreeContext(ctx);
    sqlite3_close(db);
    return 0;
}


// Every script starts by opening a session on the shared file; if that fails, the script stops
// with the error text.
std::string SessionPrologue(const std::string& db) {
    return "local r = dbi_session(\"sqlite:" + db + "\")\n"
           "if r[0] ~= 0 then error(\"cannot open: \" .. tostring(r[1])) end\n"
           "local db = r[1]\n";
}

// Uses the same ids, groups and one-row check as FloorSelect.
std::string SelectScript(const std::string& db) {
    return SessionPrologue(db) + "for i = 0, " + std::to_string(kCalls - 1) + " do\n"
           "  local id = i % " + std::to_string(kLookupRows) + "\n"
           "  local x = dbi_exec(db, \"" + kSelect + "\", id, id % 7)\n"
           "  if x[0] ~= 0 then error(tostring(x[1])) end\n"
           "  if #x[1] ~= 1 then error(\"not one row\") end\n"
           "end\n";
}

// Drops and creates bench_insert, builds ids and names indexed from 0, then inserts every row with
// one dbi_exec given both arrays. The script errors unless that call reports kRows rows and the
// commit succeeds.
std::string InsertScript(const std::string& db) {
    return SessionPrologue(db) +
           "local x = dbi_exec(db, \"DROP TABLE IF EXISTS bench_insert\")\n"
           "if x[0] ~= 0 then error(tostring(x[1])) end\n"
           "x = dbi_exec(db, \"CREATE TABLE bench_insert (id INTEGER, name TEXT)\")\n"
           "if x[0] ~= 0 then error(tostring(x[1])) end\n"
           "local ids = {}\nlocal names = {}\n"
           "for i = 0, " + std::to_string(kRows - 1) + " do\n"
           "  ids[i] = i\n  names[i] = \"name \" .. i\n"
           "end\n"
           "dbi_trans_begin(db)\n"
           "x = dbi_exec(db, \"" + kInsert + "\", ids, names)\n"
           "if x[0] ~= 0 then error(tostring(x[1])) end\n"
           "if x[1] ~= " + std::to_string(kRows) + " then error(\"count \" .. tostring(x[1])) end\n"
           "x = dbi_commit(db)\n"
           "if x[0] ~= 0 then error(tostring(x[1])) end\n";
}

// Both ratios are the script's median over the floor's median, and only the wall time ratio is
// judged. For example, 0.9 s over 0.5 s gives 1.80, which meets a goal of 2.
void PrintTimeRatio(const bench::Subject& subject, const bench::Subject& floor, double goal) {
    const double time = subject.MedianSeconds() / floor.MedianSeconds();
    const double cpu = subject.MedianCpuSeconds() / floor.MedianCpuSeconds();
    std::printf("  %s / %s: wall time ratio %.2f (goal <= %.2f: %s), cpu time ratio %.2f\n", subject.name.c_str(),
                floor.name.c_str(), time, goal, time <= goal ? "met" : "NOT met", cpu);
    std::fflush(stdout);
}

// Writes the script to its own temporary file and measures it against this program run again as
// the floor with the given mode and database.
void Compare(const char* title, const std::string& self, const char* mode, const std::string& db,
             const std::string& script, double goal, int rounds) {
    bench::TempFile zs(".zs", script);
    bench::Subject zorn{"zorn + dbi_exec", {ZORN_RUNNER, zs.path()}, {}};
    bench::Subject floor{"sqlite3 by hand", {self, "--floor", mode, db}, {}};
    bench::Measure({&zorn, &floor}, rounds);
    std::printf("%s, whole processes, cold (%d rounds)\n", title, rounds);
    bench::PrintSubject(zorn);
    bench::PrintSubject(floor);
    PrintTimeRatio(zorn, floor, goal);
}

// readlink writes no terminating NUL, so the path is built from its byte count; the bare program
// name is the fallback.
std::string SelfPath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "bench_exec_sqlite";
    return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
    // Child mode for the floor; an unknown mode word exits with status 2.
    if (argc == 4 && std::strcmp(argv[1], "--floor") == 0) {
        if (std::strcmp(argv[2], "select") == 0) return FloorSelect(argv[3]);
        if (std::strcmp(argv[2], "insert") == 0) return FloorInsert(argv[3]);
        return 2;
    }
    const int rounds = bench::RoundsFromArgs(argc, argv, 5);
    bench::TempFile dbFile(".sqlite", "");
    const std::string db = dbFile.path();
    {
        sqlite3* h = nullptr;
        Check(sqlite3_open(db.c_str(), &h), h, "open");
        Exec(h, "CREATE TABLE bench_lookup (id INTEGER PRIMARY KEY, grp INTEGER, name TEXT)");
        Exec(h, "BEGIN");
        for (int i = 0; i < kLookupRows; ++i)
            Exec(h, ("INSERT INTO bench_lookup VALUES (" + std::to_string(i) + ", " + std::to_string(i % 7) +
                     ", 'name " + std::to_string(i) + "')")
                        .c_str());
        Exec(h, "COMMIT");
        sqlite3_close(h);
    }
    const std::string self = SelfPath();
    // The goals are 2x for per-call SELECTs and 1.5x for array binding.
    Compare("per call: 20,000 one-row SELECTs with two parameters", self, "select", db, SelectScript(db), 2.0,
            rounds);
    Compare("array binding: 100,000 rows from two host arrays in one transaction", self, "insert", db,
            InsertScript(db), 1.5, rounds);
    return 0;
}
