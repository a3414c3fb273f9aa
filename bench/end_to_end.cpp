// A zorn script fetching 100,000 rows of five columns (int4, int8, float8,
// varchar, timestamp) with dbi_exec_direct, against Python fetching the same
// rows through psycopg2 (RealDictCursor) and mysqlclient (DictCursor): every
// row a dict, as every row is a host table for the script.  Whole processes,
// cold, on PostgreSQL and MariaDB: wall time and peak resident memory,
// medians of alternating runs, with their ratios.
//
// Needs the test servers (eval "$(scripts/test-services env)") and the peers
// (scripts/install-bench-deps).  The Python peers run on Debian's
// /usr/bin/python3, where those packages are installed.
//
//   bench_end_to_end [--rounds N]
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "process_measure.h"

namespace {

constexpr const char* kQuery = "SELECT i, b, d, t, ts FROM dbi_bench_rows ORDER BY i";

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}


// A script on a session to `url` (from the environment; never printed).
std::string ZornScript(const std::string& url, const std::string& body) {
    return "local r = dbi_session(\"" + url + "\")\n"
           "if r[0] ~= 0 then error(\"cannot connect\") end\n"
           "local db = r[1]\n" + body;
}

std::string ZornFill(const std::string& url, const std::string& ddl, const std::string& insert) {
    return ZornScript(url,
                      "local function run(sql)\n"
                      "  local x = dbi_exec_direct(db, sql)\n"
                      "  if x[0] ~= 0 then error(sql .. \": \" .. tostring(x[1])) end\n"
                      "end\n"
                      "run(\"DROP TABLE IF EXISTS dbi_bench_rows\")\n"
                      "run(\"" + ddl + "\")\n"
                      "run(\"" + insert + "\")\n");
}

std::string ZornFetch(const std::string& url) {
    return ZornScript(url, std::string("local x = dbi_exec_direct(db, \"") + kQuery +
                               "\")\n"
                               "if x[0] ~= 0 then error(tostring(x[1])) end\n"
                               "local rows = x[1]\n"
                               "if rows[99999].t ~= \"row 100000\" then error(\"wrong last row\") end\n"
                               "print(#rows)\n");
}

std::string PythonFetch(const std::string& module, const std::string& connect, const std::string& cursor) {
    return "import os, sys\n"
           "import " + module + "\n"
           "e = os.environ\n"
           "conn = " + connect + "\n"
           "cur = conn.cursor(" + cursor + ")\n"
           "cur.execute('" + kQuery + "')\n"
           "rows = cur.fetchall()\n"
           "assert len(rows) == 100000 and rows[99999]['t'] == 'row 100000'\n"
           "print(len(rows))\n";
}

struct Backend {
    std::string title;
    std::string url_variable;
    std::string ddl;
    std::string insert;
    std::string python_name;
    std::string python_module;
    std::string python_connect;
    std::string python_cursor;
};

void RunBackend(const Backend& b, const std::string& zorn, int rounds) {
    const std::string url = env(b.url_variable.c_str());
    {
        bench::TempFile fill(".zs", ZornFill(url, b.ddl, b.insert));
        bench::RunProcess({zorn, fill.path()});
    }
    bench::TempFile zornScript(".zs", ZornFetch(url));
    bench::TempFile pyScript(".py", PythonFetch(b.python_module, b.python_connect, b.python_cursor));
    bench::Subject script{"zorn + dbi_exec_direct", {zorn, zornScript.path()}, {}};
    bench::Subject python{b.python_name, {"/usr/bin/python3", pyScript.path()}, {}};
    bench::Measure({&script, &python}, rounds);
    std::printf("%s: 100,000 rows x 5 columns, whole processes, cold (%d rounds)\n", b.title.c_str(), rounds);
    bench::PrintSubject(script);
    bench::PrintSubject(python);
    bench::PrintRatio(script, python, 0.5, 1.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (env("DBI_TEST_PG_URL").empty() || env("DBI_TEST_MYSQL_URL").empty() || env("DBI_TEST_PG_HOST").empty()) {
        std::fprintf(stderr, "start the test servers and eval \"$(scripts/test-services env)\" first\n");
        return 2;
    }
    const int rounds = bench::RoundsFromArgs(argc, argv, 5);
    const Backend backends[] = {
        {"PostgreSQL", "DBI_TEST_PG_URL",
         "CREATE TABLE dbi_bench_rows (i int4, b int8, d float8, t varchar(32), ts timestamp)",
         "INSERT INTO dbi_bench_rows SELECT g, g::int8 * 100003, g * 0.25, 'row ' || g,"
         " timestamp '2024-01-01 00:00:00.125' + g * interval '1 second' FROM generate_series(1, 100000) g",
         "psycopg2 RealDictCursor", "psycopg2, psycopg2.extras",
         "psycopg2.connect(host=e['DBI_TEST_PG_HOST'], port=e['DBI_TEST_PG_PORT'], user=e['DBI_TEST_PG_USER'],"
         " password=e['DBI_TEST_PG_PASSWORD'], dbname=e['DBI_TEST_PG_DB'])",
         "cursor_factory=psycopg2.extras.RealDictCursor"},
        {"MariaDB", "DBI_TEST_MYSQL_URL",
         "CREATE TABLE dbi_bench_rows (i INT, b BIGINT, d DOUBLE, t VARCHAR(32), ts DATETIME(3))",
         "INSERT INTO dbi_bench_rows SELECT seq, seq * 100003, seq * 0.25, CONCAT('row ', seq),"
         " TIMESTAMP '2024-01-01 00:00:00.125' + INTERVAL seq SECOND FROM seq_1_to_100000",
         "mysqlclient DictCursor", "MySQLdb, MySQLdb.cursors",
         "MySQLdb.connect(host=e['DBI_TEST_MYSQL_HOST'], port=int(e['DBI_TEST_MYSQL_PORT']),"
         " user=e['DBI_TEST_MYSQL_USER'], password=e['DBI_TEST_MYSQL_PASSWORD'], database=e['DBI_TEST_MYSQL_DB'])",
         "MySQLdb.cursors.DictCursor"},
    };
    for (const Backend& b : backends) RunBackend(b, ZORN_RUNNER, rounds);
    return 0;
}
