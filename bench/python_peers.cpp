// zorn scripts against the Python clients a script author would otherwise
// use, for the common calls: one-row parameterised SELECTs (every result
// read as a record, a dict on the Python side), inserts of whole arrays in
// one transaction, and fetches of 100,000 rows of five columns.  Whole
// processes, cold, alternating (A B A B ...), medians; before measuring,
// each pair runs once with its output compared: both sides must read the
// same rows and print the same checksum of every column, or the benchmark
// stops.  Each row of the output gives the ratio this plug-in / peer.
//
//   peer                         work
//   sqlite3 module (sqlite3.Row) lookups on SQLite
//   psycopg2 (RealDictCursor)    lookups, execute_values inserts, fetches on PostgreSQL
//   mysqlclient (DictCursor)     lookups, executemany inserts, fetches on MariaDB
//   pyodbc through psqlODBC      lookups, fetches on PostgreSQL through ODBC
//
// Needs the test servers (eval "$(scripts/test-services env)") and the peers
// (scripts/install-bench-deps), on Debian's /usr/bin/python3.
//
//   bench_python_peers [--rounds N] [--lookups N] [--rows N] [--only TEXT]
//     --rounds   pairs measured (default 5)
//     --lookups  SELECT calls per run (default 20000)
//     --rows     rows inserted and fetched per run (default 100000)
//     --only     run only the comparisons whose title contains TEXT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "process_measure.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

std::string Arg(int argc, char** argv, const char* name, const std::string& fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name) return argv[i + 1];
    return fallback;
}

// What a program prints: the checksum line compared between the two sides.
std::string Output(const std::vector<std::string>& argv) {
    std::string command;
    for (const std::string& a : argv) command += "'" + a + "' ";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        std::perror("popen");
        std::exit(2);
    }
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (pclose(pipe) != 0) {
        std::fprintf(stderr, "benchmark run failed: %s\n%s", command.c_str(), out.c_str());
        std::exit(2);
    }
    return out;
}

// The databases, each with a session URL for scripts and a connection for
// Python.
struct Database {
    std::string name;
    std::string url;           // dbi_session's
    std::string pythonImport;  // modules
    std::string pythonConnect; // an expression giving the connection `conn`
    std::string pythonCursor;  // an expression giving a dict cursor (or rows by name) on `conn`
    std::string pythonSetUp;   // statements run on `conn` before the cursor is made
    bool sqlite = false;
    bool mysql = false;
};

std::string Zorn(const Database& db, const std::string& body) {
    return "local r = dbi_session(\"" + db.url + "\")\n"
           "if r[0] ~= 0 then error(\"cannot connect: \" .. tostring(r[1])) end\n"
           "local db = r[1]\n"
           "local function run(sql)\n"
           "  local x = dbi_exec(db, sql)\n"
           "  if x[0] ~= 0 then error(sql .. \": \" .. tostring(x[1])) end\n"
           "  return x[1]\n"
           "end\n" + body;
}

std::string Python(const Database& db, const std::string& body) {
    return "import os, sys, math, datetime\n"
           "import " + db.pythonImport + "\n"
           "e = os.environ\n"
           "conn = " + db.pythonConnect + "\n" + db.pythonSetUp +
           "cur = " + db.pythonCursor + "\n" + body;
}

struct Comparison {
    std::string title;
    std::string subjectName;
    std::string peerName;
    std::string zorn;    // the script measured
    std::string python;  // its peer
    double goal;         // the highest acceptable time ratio
};

// --- one-row SELECTs ---

std::string LookupFill(const Database& db, int rows) {
    const std::string n = std::to_string(rows);
    std::string fill;
    if (db.sqlite) {
        fill = "WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g WHERE x < " + n +
               ") INSERT INTO dbi_bench_t SELECT x, 'name ' || x FROM g";
    } else if (db.mysql) {
        fill = "INSERT INTO dbi_bench_t SELECT seq, CONCAT('name ', seq) FROM seq_1_to_" + n;
    } else {
        fill = "INSERT INTO dbi_bench_t SELECT g, 'name ' || g FROM generate_series(1, " + n + ") g";
    }
    return Zorn(db, "run(\"DROP TABLE IF EXISTS dbi_bench_t\")\n"
                    "run(\"CREATE TABLE dbi_bench_t (id INT PRIMARY KEY, name TEXT)\")\n"
                    "run(\"" + fill + "\")\n");
}

constexpr const char* kLookup = "SELECT id, name FROM dbi_bench_t WHERE id = ?";

Comparison Lookups(const Database& db, const std::string& peerName, int calls, const std::string& placeholder) {
    const std::string n = std::to_string(calls);
    std::string python = "s = 0\n"
                         "for i in range(1, " + n + " + 1):\n"
                         "    cur.execute('SELECT id, name FROM dbi_bench_t WHERE id = " + placeholder + "', (i,))\n"
                         "    row = cur.fetchall()[0]\n";
    python += db.name == "psqlODBC" ? "    s += row.id + len(row.name)\n" : "    s += row['id'] + len(row['name'])\n";
    python += "print(" + n + ", s)\n";
    return {n + " one-row SELECTs, " + db.name, "zorn + dbi_exec", peerName,
            Zorn(db, "local s = 0\n"
                     "for i = 1, " + n + " do\n"
                     "  local x = dbi_exec(db, \"" + kLookup + "\", i)\n"
                     "  if x[0] ~= 0 then error(tostring(x[1])) end\n"
                     "  local row = x[1][0]\n"
                     "  s = s + row.id + #row.name\n"
                     "end\n"
                     "print(" + n + " .. \" \" .. s)\n"),
            Python(db, python), 0.8};
}

// --- array inserts in one transaction ---

std::string InsertChecksum(const Database& db) {
    const std::string sum = "COUNT(*) + SUM(id) + SUM(LENGTH(name)) + SUM(r * 2)";
    return db.mysql ? "SELECT CAST(" + sum + " AS SIGNED) AS c FROM dbi_bench_ins"
                    : "SELECT CAST(" + sum + " AS BIGINT) AS c FROM dbi_bench_ins";
}

Comparison Inserts(const Database& db, const std::string& peerName, const std::string& pythonInsert, int rows) {
    const std::string n = std::to_string(rows);
    const std::string checksum = InsertChecksum(db);
    return {n + "-row insert from arrays, " + db.name, "zorn + dbi_exec", peerName,
            Zorn(db, "run(\"DELETE FROM dbi_bench_ins\")\n"
                     "local ids = {}\n"
                     "local names = {}\n"
                     "local reals = {}\n"
                     "for i = 0, " + n + " - 1 do\n"
                     "  ids[i] = i\n"
                     "  names[i] = \"name \" .. i\n"
                     "  reals[i] = i * 0.5\n"
                     "end\n"
                     "dbi_trans_begin(db)\n"
                     "local x = dbi_exec(db, \"INSERT INTO dbi_bench_ins (id, name, r) VALUES (?, ?, ?)\", ids, "
                     "names, reals)\n"
                     "if x[0] ~= 0 then error(tostring(x[1])) end\n"
                     "if x[1] ~= " + n + " then error(\"count \" .. tostring(x[1])) end\n"
                     "x = dbi_commit(db)\n"
                     "if x[0] ~= 0 then error(tostring(x[1])) end\n"
                     "print(run(\"" + checksum + "\")[0].c)\n"),
            Python(db, "cur.execute('DELETE FROM dbi_bench_ins')\n"
                       "conn.commit()\n"
                       "rows = [(i, 'name %d' % i, i * 0.5) for i in range(" + n + ")]\n" +
                           pythonInsert +
                           "conn.commit()\n"
                           "cur.execute('" + checksum + "')\n"
                           "row = cur.fetchall()[0]\n"
                           "print(row['c'])\n"),
            0.8};
}

// --- 100,000 x 5 fetches ---

constexpr const char* kFetch = "SELECT i, b, d, t, ts FROM dbi_bench_rows ORDER BY i";

std::string FetchFill(const Database& db, int rows) {
    const std::string n = std::to_string(rows);
    if (db.mysql)
        return Zorn(db, "run(\"DROP TABLE IF EXISTS dbi_bench_rows\")\n"
                        "run(\"CREATE TABLE dbi_bench_rows (i INT, b BIGINT, d DOUBLE, t VARCHAR(32), ts "
                        "DATETIME(3))\")\n"
                        "run(\"INSERT INTO dbi_bench_rows SELECT seq, seq * 100003, seq * 0.25, CONCAT('row ', seq), "
                        "TIMESTAMP '2024-01-01 00:00:00.125' + INTERVAL seq SECOND FROM seq_1_to_" + n + "\")\n");
    return Zorn(db, "run(\"DROP TABLE IF EXISTS dbi_bench_rows\")\n"
                    "run(\"CREATE TABLE dbi_bench_rows (i int4, b int8, d float8, t varchar(32), ts timestamp)\")\n"
                    "run(\"INSERT INTO dbi_bench_rows SELECT g, g::int8 * 100003, g * 0.25, 'row ' || g, "
                    "timestamp '2024-01-01 00:00:00.125' + g * interval '1 second' FROM generate_series(1, " + n +
                        ") g\")\n");
}

// Every column counts: the integers as they are, the text by its length,
// the real times 4 and the timestamp in eighths of a second after
// 2024-01-01 (day 45292 of the host's date numbers), all whole numbers.
Comparison Fetches(const Database& db, const std::string& peerName, const std::string& call, int rows) {
    const std::string n = std::to_string(rows);
    const bool byName = db.name == "psqlODBC";
    auto field = [&](const char* name) { return byName ? std::string("row.") + name : "row['" + std::string(name) + "']"; };
    std::string zornRead = call == "dbi_exec_direct" ? "local x = dbi_exec_direct(db, \"" + std::string(kFetch) + "\")\n"
                                                      : "local x = dbi_exec(db, \"" + std::string(kFetch) + "\")\n";
    return {n + " x 5 fetch, " + db.name + ", " + call, "zorn + " + call, peerName,
            Zorn(db, zornRead +
                         "if x[0] ~= 0 then error(tostring(x[1])) end\n"
                         "local rows = x[1]\n"
                         "local s = 0.0\n"
                         "for k = 0, #rows - 1 do\n"
                         "  local row = rows[k]\n"
                         "  s = s + row.i + row.b + #row.t + row.d * 4 + ((row.ts - 45292) * 691200 + 0.5) // 1\n"
                         "end\n"
                         "print(#rows .. \" \" .. tostring(s))\n"),
            Python(db, "cur.execute('" + std::string(kFetch) + "')\n"
                       "rows = cur.fetchall()\n"
                       "start = datetime.datetime(2024, 1, 1)\n"
                       "s = 0\n"
                       "for row in rows:\n"
                       "    s += " + field("i") + " + " + field("b") + " + len(" + field("t") + ") + int(" +
                           field("d") + " * 4) + math.floor((" + field("ts") +
                           " - start).total_seconds() * 8 + 0.5)\n"
                           "print(len(rows), float(s))\n"),
            byName ? 1.0 : 0.5};
}

void Run(const Comparison& c, int rounds) {
    bench::TempFile zs(".zs", c.zorn);
    bench::TempFile py(".py", c.python);
    bench::Subject subject{c.subjectName, {ZORN_RUNNER, zs.path()}, {}};
    bench::Subject peer{c.peerName, {kPython, py.path()}, {}};
    std::string mine = Output(subject.argv);
    const std::string theirs = Output(peer.argv);
    while (!mine.empty() && (mine.back() == '\n' || mine.back() == '\r')) mine.pop_back();
    if (theirs.compare(0, mine.size(), mine) != 0 || theirs.find_first_not_of("\r\n", mine.size()) != std::string::npos) {
        std::fprintf(stderr, "%s: the two sides read different rows:\n  %s  %s", c.title.c_str(), mine.c_str(),
                     theirs.c_str());
        std::exit(2);
    }
    bench::Measure({&subject, &peer}, rounds);
    std::printf("%s (%d pairs; both print \"%s\")\n", c.title.c_str(), rounds, mine.c_str());
    bench::PrintSubject(subject);
    bench::PrintSubject(peer);
    bench::PrintRatio(subject, peer, c.goal, 1.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (env("DBI_TEST_PG_URL").empty() || env("DBI_TEST_MYSQL_URL").empty() || env("DBI_TEST_ODBC_PG_URL").empty()) {
        std::fprintf(stderr, "start the test servers and eval \"$(scripts/test-services env)\" first\n");
        return 2;
    }
    const int rounds = bench::RoundsFromArgs(argc, argv, 5);
    const int lookups = std::atoi(Arg(argc, argv, "--lookups", "20000").c_str());
    const int rows = std::atoi(Arg(argc, argv, "--rows", "100000").c_str());
    const std::string only = Arg(argc, argv, "--only", "");
    bench::TempFile sqliteFile(".db", "");

    const Database sqlite{"SQLite", "sqlite:" + sqliteFile.path(), "sqlite3",
                          "sqlite3.connect('" + sqliteFile.path() + "')",
                          "conn.cursor()", "conn.row_factory = sqlite3.Row\n", true, false};
    const Database postgres{
        "PostgreSQL", env("DBI_TEST_PG_URL"), "psycopg2, psycopg2.extras",
        "psycopg2.connect(host=e['DBI_TEST_PG_HOST'], port=e['DBI_TEST_PG_PORT'], user=e['DBI_TEST_PG_USER'],"
        " password=e['DBI_TEST_PG_PASSWORD'], dbname=e['DBI_TEST_PG_DB'])",
        "conn.cursor(cursor_factory=psycopg2.extras.RealDictCursor)", "", false, false};
    const Database mariadb{
        "MariaDB", env("DBI_TEST_MYSQL_URL"), "MySQLdb, MySQLdb.cursors",
        "MySQLdb.connect(host=e['DBI_TEST_MYSQL_HOST'], port=int(e['DBI_TEST_MYSQL_PORT']),"
        " user=e['DBI_TEST_MYSQL_USER'], password=e['DBI_TEST_MYSQL_PASSWORD'], database=e['DBI_TEST_MYSQL_DB'])",
        "conn.cursor(MySQLdb.cursors.DictCursor)", "", false, true};
    const Database odbc{"psqlODBC", env("DBI_TEST_ODBC_PG_URL"), "pyodbc",
                        "pyodbc.connect(e['DBI_TEST_ODBC_PG_URL'][len('odbc://'):])", "conn.cursor()", "", false,
                        false};

    // The tables, made once by the plug-in itself.
    for (const Database* db : {&sqlite, &postgres, &mariadb}) {
        bench::TempFile fill(".zs", LookupFill(*db, lookups));
        bench::RunProcess({ZORN_RUNNER, fill.path()});
    }
    for (const Database* db : {&postgres, &mariadb}) {
        bench::TempFile fill(".zs", FetchFill(*db, rows) + "run(\"DROP TABLE IF EXISTS dbi_bench_ins\")\n" +
                                        "run(\"CREATE TABLE dbi_bench_ins (id INT, name TEXT, r " +
                                        (db->mysql ? "DOUBLE" : "FLOAT8") + ")\")\n");
        bench::RunProcess({ZORN_RUNNER, fill.path()});
    }

    const std::vector<Comparison> comparisons = {
        Lookups(sqlite, "sqlite3 module", lookups, "?"),
        Lookups(postgres, "psycopg2 RealDictCursor", lookups, "%s"),
        Lookups(mariadb, "mysqlclient DictCursor", lookups, "%s"),
        Lookups(odbc, "pyodbc", lookups, "?"),
        Inserts(postgres, "psycopg2 execute_values",
                "psycopg2.extras.execute_values(cur, 'INSERT INTO dbi_bench_ins (id, name, r) VALUES %s', rows)\n",
                rows),
        Inserts(mariadb, "mysqlclient executemany",
                "cur.executemany('INSERT INTO dbi_bench_ins (id, name, r) VALUES (%s, %s, %s)', rows)\n", rows),
        Fetches(postgres, "psycopg2 RealDictCursor", "dbi_exec", rows),
        Fetches(postgres, "psycopg2 RealDictCursor", "dbi_exec_direct", rows),
        Fetches(mariadb, "mysqlclient DictCursor", "dbi_exec", rows),
        Fetches(mariadb, "mysqlclient DictCursor", "dbi_exec_direct", rows),
        Fetches(odbc, "pyodbc", "dbi_exec", rows),
    };
    for (const Comparison& c : comparisons)
        if (only.empty() || c.title.find(only) != std::string::npos) Run(c, rounds);
    return 0;
}
