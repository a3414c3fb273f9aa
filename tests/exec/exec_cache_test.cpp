// dbi_exec keeps the statements it made with their session and runs them
// again: nothing a script can see may change by it.  A text run again gets
// its own values, limit and rows; a table changed under a kept statement
// is read as it is now (or, inside a transaction, the failure says to roll
// back); parameter types that change between calls, more texts than are
// kept, a failed call, and sessions closed or given back to their pool
// with statements kept.
#include <string>

#include "script_fixture.h"

namespace dbi::test {
namespace {

using KeptStatements = ScriptTest;

// One text run with values of the same and of other kinds, and with
// limits: every call reads its own rows.
TEST_F(KeptStatements, EachCallReadsItsOwnValuesAndLimit) {
    expectPrints(R"zs(
fresh()
ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", {1, 2, 3, 4, 5}))
local q = "SELECT k FROM dbi_bx WHERE k >= ? ORDER BY k"
print(ok(dbi_exec(db, q, 2, @limit(2))))
print(ok(dbi_exec(db, q, 2, @limit(2))))
print(ok(dbi_exec(db, q, 4)))
print(ok(dbi_exec(db, q, "3", @limit(1))))
print(ok(dbi_exec(db, q, 5000000000)))
local five = 5
print(ok(dbi_exec(db, q, @i64(five))))
print(ok(dbi_exec(db, q, @i32(1), @limit(3))))
print(ok(dbi_exec(db, q, 3)))
)zs",
                 "{{k = 2}, {k = 3}}\n{{k = 2}, {k = 3}}\n{{k = 4}, {k = 5}}\n{{k = 3}}\n{}\n{{k = 5}}\n"
                 "{{k = 1}, {k = 2}, {k = 3}}\n{{k = 3}, {k = 4}, {k = 5}}\n");
}

// A call without a limit after one with a limit, and one with values of
// another binding kind in between: the kept statement takes each call's
// limit (none included) and keeps its own values when the others are
// refused.
TEST_F(KeptStatements, ACallWithoutALimitReadsEveryRow) {
    expectPrints(R"zs(
fresh()
ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", {1, 2, 3, 4}))
local q = "SELECT k FROM dbi_bx WHERE k >= ? ORDER BY k"
print(ok(dbi_exec(db, q, 1, @limit(1))))
print(ok(dbi_exec(db, q, 1)))
print(ok(dbi_exec(db, q, 2, @limit(2))))
print(ok(dbi_exec(db, q, 3)))
local s = ok(dbi_stmt(db, q, 1, @limit(1)))
print(ok(dbi_stmt_exec(s)))
print(ok(dbi_stmt_exec(s, 2)))
dbi_stmt_close(s)
)zs",
                 "{{k = 1}}\n{{k = 1}, {k = 2}, {k = 3}, {k = 4}}\n{{k = 2}, {k = 3}}\n{{k = 3}, {k = 4}}\n"
                 "{{k = 1}}\n{{k = 2}, {k = 3}, {k = 4}}\n");
}

// More distinct texts than a session keeps: the ones used least recently
// are made again, the others run as kept, and every call reads right.
// Where the server tells (the latest prepare on PostgreSQL, MariaDB's
// prepare counter) a call says whether its text was prepared again.
TEST_F(KeptStatements, MoreTextsThanAreKept) {
    std::string probe;
    if (isPostgres())
        probe = "ok(dbi_exec(db, \"SELECT max(prepare_time)::text AS t FROM pg_prepared_statements WHERE "
                "statement NOT LIKE '%pg_prepared%'\"))[0].t";
    if (isMysql()) probe = "ok(dbi_exec(db, \"SHOW SESSION STATUS LIKE 'Com_stmt_prepare'\"))[0].Value";
    const std::string told = probe.empty() ? "" : "kept\nprepared again\nkept\n";
    if (probe.empty()) probe = "\"-\"";
    expectPrints("local function probe() return " + probe + " end\n" + R"zs(
fresh()
ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", {1, 2}))
local function run(i, k)
  local r = ok(dbi_exec(db, "SELECT k, '" .. i .. "' AS t FROM dbi_bx WHERE k = ?", k))[0]
  return tostring(r.k) .. " " .. r.t
end
local wrong = 0
for round = 1, 2 do
  for i = 0, 64 do
    if run(i, round) ~= round .. " " .. i then wrong = wrong + 1 end
  end
end
print(wrong)
local function told(i, k)
  probe()
  local before = probe()
  local got = run(i, k)
  if before == "-" then return got end
  if probe() == before then print("kept") else print("prepared again") end
  return got
end
local newest = told(64, 1)
local oldest = told(0, 2)
local again = told(0, 1)
print(newest)
print(oldest)
print(again)
)zs",
                 "0\n" + told + "1 64\n2 0\n1 0\n");
}

// A failed call leaves its text ready to run: the next call with good
// values runs, and so does the same failure again.
TEST_F(KeptStatements, AFailedCallThenGoodOnes) {
    expectPrints(R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_sk")
ok(dbi_exec(db, "CREATE TABLE dbi_sk (k INT PRIMARY KEY)"))
local ins = "INSERT INTO dbi_sk (k) VALUES (?)"
print(ok(dbi_exec(db, ins, 1)))
print(dbi_exec(db, ins, 1)[0])
print(ok(dbi_exec(db, ins, 2)))
print(dbi_exec(db, ins, 2)[0])
print(ok(dbi_exec(db, ins, 3)))
print(ok(dbi_exec(db, "SELECT count(*) AS n FROM dbi_sk"))[0].n)
dbi_exec(db, "DROP TABLE dbi_sk")
)zs",
                 "1\n1\n1\n1\n1\n3\n");
}

// A text whose first run failed before the server or the library prepared
// it (its table did not exist yet) runs once the table exists, with
// values of another kind too; a limit keeps it on the data layer's path
// on every backend.
TEST_F(KeptStatements, ATextThatFailedItsFirstRunRunsLater) {
    expectPrints(R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_sk")
local q = "SELECT k FROM dbi_sk WHERE k = ?"
print(dbi_exec(db, q, 1, @limit(5))[0])
print(dbi_exec(db, q, 1)[0])
ok(dbi_exec(db, "CREATE TABLE dbi_sk (k INT PRIMARY KEY)"))
ok(dbi_exec(db, "INSERT INTO dbi_sk (k) VALUES (1)"))
print(#ok(dbi_exec(db, q, 1, @limit(5))))
print(#ok(dbi_exec(db, q, @i32(1), @limit(5))))
print(#ok(dbi_exec(db, q, 1)))
dbi_exec(db, "DROP TABLE dbi_sk")
)zs",
                 "1\n1\n1\n1\n1\n");
}

// A kept statement whose result holds columns the MySQL connector reads
// wrongly (TEXT as bytes, wide DECIMAL as a double) is corrected from the
// description of its own prepare: running it again prepares nothing more
// on the server, and every call still reads text and exact digits.
TEST_F(KeptStatements, CorrectedColumnsNeedNoFurtherPrepare) {
    if (!isMysql() || backend().isOdbc()) GTEST_SKIP() << "the MySQL connector's own corrections";
    expectPrints(R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_sk")
ok(dbi_exec(db, "CREATE TABLE dbi_sk (k INT PRIMARY KEY, t TEXT, n DECIMAL(20, 2), b BLOB)"))
ok(dbi_exec(db, "INSERT INTO dbi_sk VALUES (1, 'one é', 1234567890.25, 'x'), (2, 'two', 1.50, '')"))
local function prepares() return ok(dbi_exec_direct(db, "SHOW SESSION STATUS LIKE 'Com_stmt_prepare'"))[0].Value end
local q = "SELECT k, t, n, b FROM dbi_sk WHERE k = ?"
local function row(k) local r = ok(dbi_exec(db, q, k))[0] print(r.k, r.t, type(r.t), r.n, type(r.b), #r.b) end
row(1)
local before = prepares()
row(2)
row(1)
print(prepares() == before)
dbi_exec(db, "DROP TABLE dbi_sk")
)zs",
                 // type 2: a text, 11: bytes
                 "1\tone é\t2\t1234567890.25\t11\t1\n2\ttwo\t2\t1.5\t11\t0\n"
                 "1\tone é\t2\t1234567890.25\t11\t1\n1\n");
}

// A table changed under a kept statement after it ran: outside a
// transaction the call reads the table as it is now; inside one it fails
// saying to roll back, and after the rollback it reads the table as it is.
TEST_F(KeptStatements, TableChangedUnderAKeptStatement) {
    struct Case {
        const char* name;
        const char* change;
        const char* after;  // k, z and y of the first row of SELECT * then
    };
    const Case cases[] = {
        {"a column added", "ok(dbi_exec(db, \"ALTER TABLE dbi_bx ADD z INT DEFAULT 7\"))", "1\t7\tnil"},
        {"dropped and made again",
         "ok(dbi_exec(db, \"DROP TABLE dbi_bx\"))\n"
         "ok(dbi_exec(db, \"CREATE TABLE dbi_bx (k INT, y VARCHAR(10), z INT)\"))\n"
         "ok(dbi_exec(db, \"INSERT INTO dbi_bx (k, y, z) VALUES (1, 'one', 7)\"))",
         "1\t7\tone"},
    };
    // Through the SQLite ODBC driver statements are not kept: the call
    // inside the transaction reads the table as it is.
    const bool kept = !(backend().isOdbc() && isSqlite());
    const std::string kRollBack = "the table changed under a cached statement, so the transaction must be rolled back";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool inTransaction : {false, true}) {
            SCOPED_TRACE(inTransaction ? "inside a transaction" : "outside a transaction");
            std::string body = std::string("dbi_exec(db, \"DROP TABLE IF EXISTS dbi_bx\")\n"
                               "ok(dbi_exec(db, \"CREATE TABLE dbi_bx (k INT, s VARCHAR(10))\"))\n"
                               "ok(dbi_exec(db, \"INSERT INTO dbi_bx (k, s) VALUES (1, 'one')\"))\n"
                               "local q = \"SELECT * FROM dbi_bx WHERE k = ?\"\n"
                               "local function row() local r = ok(dbi_exec(db, q, 1))[0] print(r.k, r.z, r.y) end\n"
                               "row()\nrow()\n") + c.change + "\n";
            std::string before = "1\tnil\tnil\n1\tnil\tnil\n";
            if (inTransaction)
                body += std::string("ok(dbi_trans_begin(db))\n") +
                        (kept ? "print(fails(dbi_exec(db, q, 1)))\n" : "row()\n") + "print(dbi_rollback(db)[0])\n";
            body += "row()\nrow()\n";
            const std::string after = std::string(c.after) + "\n" + c.after + "\n";
            const Run run = script(body);
            EXPECT_EQ(run.rc, 0) << run.err;
            if (!inTransaction || !kept) {
                EXPECT_EQ(run.out, before + (inTransaction ? c.after + std::string("\n0\n") : "") + after) << run.err;
                continue;
            }
            ASSERT_EQ(run.out.rfind(before, 0), 0u) << run.out << run.err;
            const std::string rest = run.out.substr(before.size());
            EXPECT_EQ(rest.rfind(kRollBack, 0), 0u) << rest;
            // The message ends with the server's words, on one or more lines.
            const std::string end = "0\n" + after;
            ASSERT_GE(rest.size(), end.size()) << rest;
            EXPECT_EQ(rest.substr(rest.size() - end.size()), end) << rest;
        }
    }
}

// Statements kept on a session go when it is closed and when it goes back
// to its pool: its next taker finds none prepared on the connection.
TEST_F(KeptStatements, ClosedAndReturnedSessionsLetTheirStatementsGo) {
    const std::string prepared =
        isPostgres() && !backend().isOdbc()
            ? "print(ok(dbi_exec(s, \"SELECT count(*) AS n FROM pg_prepared_statements WHERE statement NOT LIKE "
              "'%pg_prepared_statements%'\"))[0].n)\n"
            : "print(0)\n";
    expectPrints(R"zs(
fresh()
ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", {1, 2, 3}))
local function use(s)
  local n = 0
  for i = 1, 3 do
    n = n + #ok(dbi_exec(s, "SELECT k FROM dbi_bx WHERE k >= ?", i))
    n = n + #ok(dbi_exec(s, "SELECT k, s FROM dbi_bx WHERE k <= ?", i))
  end
  return n
end
local other = ok(dbi_session(dburl))
print(use(other))
dbi_close(other)
ok(dbi_pool("kept", dburl, 1, 1))
local s = ok(dbi_pool_session("kept"))
print(use(s))
dbi_close(s)
s = ok(dbi_pool_session("kept"))
)zs" + prepared + R"zs(
print(use(s))
dbi_close(s)
)zs",
                 "12\n12\n0\n12\n");
}

}  // namespace
}  // namespace dbi::test
