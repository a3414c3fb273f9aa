// dbi_stmt_exec of a prepared one-row SELECT against dbi_exec of the same
// text and against the client library's own prepared loop, on SQLite and
// PostgreSQL, whole processes, cold:
//
//   the statement   SELECT id, grp, name FROM bench_lookup WHERE id = ? AND grp = ?
//                   with the same two values every time;
//   dbi_stmt_exec   prepared once by dbi_stmt, run N times;
//   dbi_exec        the same text and values, N calls;
//   native loop     the client library (sqlite3, libpq) prepares once and
//                   runs N times, building the same result record with the
//                   host kernel each time.
//
// Goals: dbi_stmt_exec at most 1.5x the native loop, and no slower than
// dbi_exec.  PostgreSQL needs the test servers (scripts/test-services env);
// without them only SQLite is measured.
//
//   bench_stmt_exec [--rounds N]                          measure
//   bench_stmt_exec --native sqlite|postgresql DB|CONNINFO  one native run
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>
#include <zorn.h>

#include "process_measure.h"
#include "zorn_script.h"

namespace {

constexpr int kSqliteCalls = 20000;
constexpr int kPostgresCalls = 5000;
constexpr int kLookupRows = 1000;
constexpr const char* kSelect = "SELECT id, grp, name FROM bench_lookup WHERE id = ? AND grp = ?";
constexpr const char* kSelectDollar = "SELECT id, grp, name FROM bench_lookup WHERE id = $1 AND grp = $2";
constexpr int kId = 42;
constexpr int kGrp = kId % 7;

using bench::Env;
using bench::Fail;

void SqliteCheck(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(std::string(what) + ": " + sqlite3_errmsg(db));
}

// The result record dbi_exec builds: {0, {{id = .., grp = .., name = ..}}}.
TObject* NewResult(ZContext* ctx, TObject** rows) {
    TObject* result = Zorn_NewObject();
    Zorn_ForceTable(ctx, result, 4);
    Zorn_SetInt(ctx, Zorn_HashSetInt(ctx, result->v.t, 0), 0);
    *rows = Zorn_ForceTable(ctx, Zorn_HashSetInt(ctx, result->v.t, 1), 0);
    return result;
}

void FreeResult(TObject* result) {
    Zorn_FreeObjectContent(result);
    Zorn_FreeObj(result);
}

int NativeSqlite(const char* path) {
    sqlite3* db = nullptr;
    SqliteCheck(sqlite3_open(path, &db), db, "open");
    ZContext* ctx = Zorn_NewContext(nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    SqliteCheck(sqlite3_prepare_v2(db, kSelect, -1, &stmt, nullptr), db, "prepare");
    for (int i = 0; i < kSqliteCalls; ++i) {
        TObject* rows = nullptr;
        TObject* result = NewResult(ctx, &rows);
        sqlite3_bind_int(stmt, 1, kId);
        sqlite3_bind_int(stmt, 2, kGrp);
        int n = 0, rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            TObject* row = Zorn_ForceTable(ctx, Zorn_HashSetInt(ctx, rows->v.t, n++), 4);
            Zorn_SetInt(ctx, Zorn_HashSetSZString(ctx, row->v.t, "id"), sqlite3_column_int(stmt, 0));
            Zorn_SetInt(ctx, Zorn_HashSetSZString(ctx, row->v.t, "grp"), sqlite3_column_int(stmt, 1));
            Zorn_SetStringEx(ctx, Zorn_HashSetSZString(ctx, row->v.t, "name"),
                             reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)),
                             sqlite3_column_bytes(stmt, 2));
        }
        SqliteCheck(rc, db, "step");
        sqlite3_reset(stmt);
        if (n != 1) Fail("native sqlite: not one row");
        FreeResult(result);
    }
    sqlite3_finalize(stmt);
    Zorn_FreeContext(ctx);
    sqlite3_close(db);
    return 0;
}

int NativePostgres(const char* conninfo) {
    PGconn* conn = PQconnectdb(conninfo);
    if (PQstatus(conn) != CONNECTION_OK) Fail(PQerrorMessage(conn));
    PGresult* prepared = PQprepare(conn, "bench_lookup_one", kSelectDollar, 2, nullptr);
    if (PQresultStatus(prepared) != PGRES_COMMAND_OK) Fail(PQerrorMessage(conn));
    PQclear(prepared);
    ZContext* ctx = Zorn_NewContext(nullptr, nullptr);
    const std::string id = std::to_string(kId), grp = std::to_string(kGrp);
    const char* values[2] = {id.c_str(), grp.c_str()};
    for (int i = 0; i < kPostgresCalls; ++i) {
        TObject* rows = nullptr;
        TObject* result = NewResult(ctx, &rows);
        PGresult* res = PQexecPrepared(conn, "bench_lookup_one", 2, values, nullptr, nullptr, 0);
        if (PQresultStatus(res) != PGRES_TUPLES_OK || PQntuples(res) != 1) Fail("native postgresql: not one row");
        TObject* row = Zorn_ForceTable(ctx, Zorn_HashSetInt(ctx, rows->v.t, 0), 4);
        Zorn_SetInt(ctx, Zorn_HashSetSZString(ctx, row->v.t, "id"), std::atoi(PQgetvalue(res, 0, 0)));
        Zorn_SetInt(ctx, Zorn_HashSetSZString(ctx, row->v.t, "grp"), std::atoi(PQgetvalue(res, 0, 1)));
        Zorn_SetStringEx(ctx, Zorn_HashSetSZString(ctx, row->v.t, "name"), PQgetvalue(res, 0, 2),
                         PQgetlength(res, 0, 2));
        PQclear(res);
        FreeResult(result);
    }
    Zorn_FreeContext(ctx);
    PQfinish(conn);
    return 0;
}

std::string Prologue(const std::string& url) {
    return "local r = dbi_session(" + ZornLiteral(url) +
           ")\n"
           "if r[0] ~= 0 then error(\"cannot open: \" .. tostring(r[1])) end\n"
           "local db = r[1]\n";
}

std::string StmtScript(const std::string& url, int calls) {
    return Prologue(url) + "local s = dbi_stmt(db, \"" + kSelect + "\", " + std::to_string(kId) + ", " +
           std::to_string(kGrp) +
           ")\n"
           "if s[0] ~= 0 then error(tostring(s[1])) end\n"
           "for i = 1, " +
           std::to_string(calls) +
           " do\n"
           "  local x = dbi_stmt_exec(s[1])\n"
           "  if x[0] ~= 0 then error(tostring(x[1])) end\n"
           "  if #x[1] ~= 1 then error(\"not one row\") end\n"
           "end\n"
           "dbi_stmt_close(s[1])\n";
}

std::string ExecScript(const std::string& url, int calls) {
    return Prologue(url) + "for i = 1, " + std::to_string(calls) +
           " do\n"
           "  local x = dbi_exec(db, \"" +
           kSelect + "\", " + std::to_string(kId) + ", " + std::to_string(kGrp) +
           ")\n"
           "  if x[0] ~= 0 then error(tostring(x[1])) end\n"
           "  if #x[1] ~= 1 then error(\"not one row\") end\n"
           "end\n";
}

void Ratio(const bench::Subject& subject, const bench::Subject& peer, double goal) {
    const double time = subject.MedianSeconds() / peer.MedianSeconds();
    const double cpu = subject.MedianCpuSeconds() / peer.MedianCpuSeconds();
    std::printf("  %s / %s: wall time ratio %.2f (goal <= %.2f: %s), cpu time ratio %.2f\n", subject.name.c_str(),
                peer.name.c_str(), time, goal, time <= goal ? "met" : "NOT met", cpu);
}

void Compare(const char* title, const std::string& self, const char* backend, const std::string& nativeArg,
             const std::string& url, int calls, int rounds) {
    bench::TempFile stmtZs(".zs", StmtScript(url, calls));
    bench::TempFile execZs(".zs", ExecScript(url, calls));
    bench::Subject stmt{"zorn + dbi_stmt_exec", {ZORN_RUNNER, stmtZs.path()}, {}};
    bench::Subject exec{"zorn + dbi_exec", {ZORN_RUNNER, execZs.path()}, {}};
    bench::Subject native{std::string("native ") + backend + " loop", {self, "--native", backend, nativeArg}, {}};
    bench::Measure({&stmt, &exec, &native}, rounds);
    std::printf("%s: %d executions of a prepared one-row SELECT, whole processes, cold (%d rounds)\n", title, calls,
                rounds);
    bench::PrintSubject(stmt);
    bench::PrintSubject(exec);
    bench::PrintSubject(native);
    Ratio(stmt, native, 1.5);
    Ratio(stmt, exec, 1.0);
    std::fflush(stdout);
}

std::string SelfPath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "bench_stmt_exec";
}

std::string LookupRows() {
    std::string sql = "INSERT INTO bench_lookup VALUES ";
    for (int i = 0; i < kLookupRows; ++i)
        sql += (i ? ", (" : "(") + std::to_string(i) + ", " + std::to_string(i % 7) + ", 'name " + std::to_string(i) +
               "')";
    return sql;
}

std::string PostgresConninfo() {
    return "host=" + Env("DBI_TEST_PG_HOST") + " port=" + Env("DBI_TEST_PG_PORT") + " user=" + Env("DBI_TEST_PG_USER") +
           " password=" + Env("DBI_TEST_PG_PASSWORD") + " dbname=" + Env("DBI_TEST_PG_DB");
}

void CreatePostgresTable(const std::string& conninfo) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) Fail(PQerrorMessage(conn));
    for (const std::string& sql :
         {std::string("DROP TABLE IF EXISTS bench_lookup"),
          std::string("CREATE TABLE bench_lookup (id INTEGER PRIMARY KEY, grp INTEGER, name TEXT)"), LookupRows()}) {
        PGresult* r = PQexec(conn, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) Fail(PQerrorMessage(conn));
        PQclear(r);
    }
    PQfinish(conn);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--native") == 0) {
        if (std::strcmp(argv[2], "sqlite") == 0) return NativeSqlite(argv[3]);
        if (std::strcmp(argv[2], "postgresql") == 0) return NativePostgres(argv[3]);
        return 2;
    }
    const int rounds = bench::RoundsFromArgs(argc, argv, 3);
    const std::string self = SelfPath();

    bench::TempFile dbFile(".sqlite", "");
    {
        sqlite3* h = nullptr;
        SqliteCheck(sqlite3_open(dbFile.path().c_str(), &h), h, "open");
        SqliteCheck(sqlite3_exec(h, "CREATE TABLE bench_lookup (id INTEGER PRIMARY KEY, grp INTEGER, name TEXT)",
                                 nullptr, nullptr, nullptr),
                    h, "create");
        SqliteCheck(sqlite3_exec(h, LookupRows().c_str(), nullptr, nullptr, nullptr), h, "insert");
        sqlite3_close(h);
    }
    Compare("SQLite", self, "sqlite", dbFile.path(), "sqlite:" + dbFile.path(), kSqliteCalls, rounds);

    if (Env("DBI_TEST_PG_URL").empty() || Env("DBI_TEST_PG_HOST").empty()) {
        std::printf(
            "PostgreSQL: not measured (run `eval \"$(scripts/test-services env)\"` with the servers started)\n");
        return 0;
    }
    const std::string conninfo = PostgresConninfo();
    CreatePostgresTable(conninfo);
    Compare("PostgreSQL", self, "postgresql", conninfo, Env("DBI_TEST_PG_URL"), kPostgresCalls, rounds);
    return 0;
}
