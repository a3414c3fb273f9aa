// dbi_stmt, dbi_stmt_exec, dbi_stmt_done and dbi_stmt_close from scripts on
// every backend: preparing once and running many times, binding afresh,
// slices under @limit, running again after a failure, and the rule that a
// target local to a function call is written only during that call.
#include <string>

#include "script_fixture.h"

namespace dbi::test {
namespace {

using PreparedStatements = ScriptTest;

TEST_F(PreparedStatements, RunManyTimesWithTheirBindingsOrWithNewOnes) {
    expectPrints(R"zs(
fresh()
local s = ok(dbi_stmt(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", 1, "one"))
print(ok(dbi_stmt_exec(s)))
print(ok(dbi_stmt_exec(s)))
print(ok(dbi_stmt_exec(s, 2, "two")))
print(ok(dbi_stmt_exec(s)))
local q = ok(dbi_stmt(db, "SELECT k, s FROM dbi_bx WHERE k = :k", @i32(2) => ":k"))
print(ok(dbi_stmt_exec(q)))
print(ok(dbi_stmt_exec(q, @i32(1) => ":k")))
print(ok(dbi_stmt_done(q)))
print(fails(dbi_stmt_exec(q, @i32(1) => ":nothere")))
print(ok(dbi_stmt_exec(q)))
print(dbi_stmt_close(s))
print(dbi_stmt_close(q))
print(fails(dbi_stmt_exec(q)))
print(fails(dbi_stmt_done(q)))
print(dbi_stmt_close(q))
)zs",
                 "1\n1\n1\n1\n{{k = 2, s = \"two\"}, {k = 2, s = \"two\"}}\n{{k = 1, s = \"one\"}, {k = 1, s = "
                 "\"one\"}}\n1\ncan't found named param k\n{{k = 1, s = \"one\"}, {k = 1, s = \"one\"}}\n1\n1\n"
                 "can't found db session\ncan't found db session\n1\n");
}

// New values of the kinds bound before go into the statement as it is;
// others make a new one.  Either way the call's own limit holds and a
// statement paused by a limit starts over.
TEST_F(PreparedStatements, NewValuesOfTheSameOrOtherKindsWithTheirOwnLimits) {
    expectPrints(R"zs(
fresh()
ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", {1, 2, 3, 4, 5}))
local q = ok(dbi_stmt(db, "SELECT k FROM dbi_bx WHERE k >= ? ORDER BY k", 1, @limit(2)))
print(ok(dbi_stmt_exec(q)))
print(ok(dbi_stmt_exec(q, 2, @limit(2))))
print(ok(dbi_stmt_exec(q, 3, @limit(3))))
print(ok(dbi_stmt_exec(q, 1)))
print(ok(dbi_stmt_exec(q, "4")))
print(ok(dbi_stmt_exec(q, 2, @limit(1))))
print(ok(dbi_stmt_exec(q)))
print(ok(dbi_stmt_exec(q, 5)))
dbi_stmt_close(q)
)zs",
                 "{{k = 1}, {k = 2}}\n{{k = 2}, {k = 3}}\n{{k = 3}, {k = 4}, {k = 5}}\n"
                 "{{k = 1}, {k = 2}, {k = 3}, {k = 4}, {k = 5}}\n{{k = 4}, {k = 5}}\n{{k = 2}}\n{{k = 3}}\n"
                 "{{k = 5}}\n");
}

// New texts of other lengths bound into the statement as it is, on every
// path, ODBC included: each call reads its own rows, and where the server
// tells (PostgreSQL: when it prepared the statement; MariaDB: how many it
// prepared on the connection) nothing is prepared again.
TEST_F(PreparedStatements, NewTextsRunOnTheStatementAsItIs) {
    std::string probe = "local function probe() return \"-\" end\n";
    if (isPostgres())
        probe = "local function probe() return ok(dbi_exec(db, \"SELECT prepare_time::text AS t FROM "
                "pg_prepared_statements WHERE statement LIKE 'SELECT k FROM dbi_sr%'\"))[0].t end\n";
    if (isMysql())
        probe = "local function probe() return ok(dbi_exec(db, \"SHOW SESSION STATUS LIKE "
                "'Com_stmt_prepare'\"))[0].Value end\n";
    expectPrints(probe + R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_sr")
ok(dbi_exec(db, "CREATE TABLE dbi_sr (k INT, s VARCHAR(40))"))
ok(dbi_exec(db, "INSERT INTO dbi_sr (k, s) VALUES (?, ?)", {1, 2, 3, 4}, {"a", "a much longer text than the first", "", "cc"}))
local q = ok(dbi_stmt(db, "SELECT k FROM dbi_sr WHERE s = ? ORDER BY k", "a"))
print(ok(dbi_stmt_exec(q)))
probe()
local first = probe()
print(ok(dbi_stmt_exec(q, "a much longer text than the first")))
print(ok(dbi_stmt_exec(q, "")))
print(ok(dbi_stmt_exec(q, "cc")))
print(ok(dbi_stmt_exec(q, "a")))
if probe() == first then print("prepared once") else print("prepared again") end
dbi_stmt_close(q)
dbi_exec(db, "DROP TABLE dbi_sr")
)zs",
                 "{{k = 1}}\n{{k = 2}}\n{{k = 3}}\n{{k = 4}}\n{{k = 1}}\nprepared once\n");
}

// A value beyond 32 bits where the statement was made for one within them:
// where the text declares its parameters' types (PostgreSQL) the statement
// is made again, not run with the narrower type.
TEST_F(PreparedStatements, AWiderIntegerThanBeforeGetsItsOwnType) {
    expectPrints(R"zs(
fresh()
ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", {1, 2, 3}))
local w = ok(dbi_stmt(db, "SELECT k FROM dbi_bx WHERE k < ? ORDER BY k", 5000000000 - 4999999998))
print(ok(dbi_stmt_exec(w)))
print(ok(dbi_stmt_exec(w, 5000000000)))
print(ok(dbi_stmt_exec(w, 3)))
dbi_stmt_close(w)
)zs",
                 "{{k = 1}}\n{{k = 1}, {k = 2}, {k = 3}}\n{{k = 1}, {k = 2}}\n");
}

// SQLite keeps the statement it prepared while values of the same kinds
// are bound again, so a table changed under it refuses it; values of
// another kind make a new statement, which reads the table as it is.
TEST_F(PreparedStatements, SqliteKeepsItsStatementForValuesOfTheSameKinds) {
    if (!isSqlite() || backend().isOdbc())
        GTEST_SKIP() << "only the SQLite connector's statements refuse a table changed under them";
    expectPrints(R"zs(
fresh()
ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", {1, 2}))
local s = ok(dbi_stmt(db, "SELECT * FROM dbi_bx WHERE k = ?", 1))
print(ok(dbi_stmt_exec(s, 2))[0].k)
ok(dbi_exec(db, "ALTER TABLE dbi_bx ADD COLUMN z INT DEFAULT 7"))
print(fails(dbi_stmt_exec(s, 1)))
local r = ok(dbi_stmt_exec(s, "1"))
print(r[0].k)
print(r[0].z)
dbi_stmt_close(s)
)zs",
                 "2\n"
                 "the table changed under a prepared statement: its result columns are no longer those it was "
                 "prepared with; prepare the statement again\n"
                 "1\n7\n");
}

TEST_F(PreparedStatements, PrepareRefusalsRegisterNothing) {
    expectPrints(R"zs(
fresh()
print(fails(dbi_stmt(db, "SELECT k FROM dbi_bx WHERE k = :k", @i32(1) => ":other")))
print(fails(dbi_stmt(db, "SELECT k FROM dbi_bx", @limit())))
local gone = ok(dbi_session(dburl))
dbi_close(gone)
print(fails(dbi_stmt(gone, "SELECT 1")))
)zs",
                 "can't found named param k\n@limit need 1 args: @limit() (argument 3 of the call, counting the "
                 "session as 1): @limit takes the number of rows, as in @limit(10)\ncan't found db session\n");
}

TEST_F(PreparedStatements, SlicesUnderALimitEndAndStartOver) {
    expectPrints(R"zs(
fresh()
ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", {1, 2, 3, 4, 5}))
local q = ok(dbi_stmt(db, "SELECT k FROM dbi_bx ORDER BY k", @limit(2)))
print(ok(dbi_stmt_done(q)))
print(ok(dbi_stmt_exec(q)))
print(ok(dbi_stmt_done(q)))
print(ok(dbi_stmt_exec(q)))
print(ok(dbi_stmt_done(q)))
print(ok(dbi_stmt_exec(q)))
print(ok(dbi_stmt_done(q)))
print(ok(dbi_stmt_exec(q)))
print(ok(dbi_stmt_done(q)))
dbi_stmt_close(q)
)zs",
                 "0\n{{k = 1}, {k = 2}}\n0\n{{k = 3}, {k = 4}}\n0\n{{k = 5}}\n1\n{{k = 1}, {k = 2}}\n0\n");
}

// The session stays free for other statements between the slices of a
// statement paused by a limit, and the slices go on where they stopped.
TEST_F(PreparedStatements, OtherStatementsRunBetweenSlices) {
    expectPrints(R"zs(
fresh()
ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", {1, 2, 3, 4, 5}))
local q = ok(dbi_stmt(db, "SELECT k FROM dbi_bx ORDER BY k", @limit(2)))
print(ok(dbi_stmt_exec(q)))
print(ok(dbi_exec(db, "SELECT count(*) AS n FROM dbi_bx"))[0].n)
print(ok(dbi_exec(db, "UPDATE dbi_bx SET s = ? WHERE k = ?", "x", 1)))
print(ok(dbi_stmt_exec(q)))
print(ok(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = 5"))[0].k)
print(ok(dbi_stmt_exec(q)))
print(ok(dbi_stmt_done(q)))
dbi_stmt_close(q)
)zs",
                 "{{k = 1}, {k = 2}}\n5\n1\n{{k = 3}, {k = 4}}\n5\n{{k = 5}}\n1\n");
}

TEST_F(PreparedStatements, AFailedExecutionRunsAgain) {
    expectPrints(R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_sk")
ok(dbi_exec(db, "CREATE TABLE dbi_sk (k INT PRIMARY KEY)"))
local s = ok(dbi_stmt(db, "INSERT INTO dbi_sk (k) VALUES (?)", 1))
print(ok(dbi_stmt_exec(s)))
local r = dbi_stmt_exec(s)
if r[0] ~= 0 then print("refused") end
print(ok(dbi_exec(db, "DELETE FROM dbi_sk")))
print(ok(dbi_stmt_exec(s)))
print(ok(dbi_stmt_exec(s, 2)))
print(ok(dbi_exec(db, "SELECT k FROM dbi_sk ORDER BY k")))
dbi_stmt_close(s)
dbi_exec(db, "DROP TABLE dbi_sk")
)zs",
                 "1\nrefused\n1\n1\n1\n{{k = 1}, {k = 2}}\n");
}

const std::string kEndedCall =
    "the @@i32 target of this prepared statement is a local variable of a function call that is no longer "
    "running here (the call ended, or this is another call or another thread), so nothing was executed; name a "
    "global variable as the target, or prepare the statement in the call that executes it";

// The second call of local_target opens its frame where the first one's
// was: only the call's identity tells them apart.
TEST_F(PreparedStatements, ATargetLocalToACallIsWrittenOnlyDuringThatCall) {
    expectPrints(R"zs(
fresh()
ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", {7}))
function local_target(earlier)
  local k
  if earlier then print(fails(dbi_stmt_exec(earlier))) end
  local s = ok(dbi_stmt(db, "SELECT k FROM dbi_bx", @@i32(k)))
  ok(dbi_stmt_exec(s))
  print(k)
  return s
end
local first = local_target(nil)
local second = local_target(first)
print(fails(dbi_stmt_exec(second)))
ok(dbi_stmt_exec(second, @@i32(gk)))
print(gk)
ok(dbi_exec(db, "UPDATE dbi_bx SET k = 8"))
function global_target() return ok(dbi_stmt(db, "SELECT k FROM dbi_bx", @@i32(gk))) end
local g = global_target()
ok(dbi_stmt_exec(g))
print(gk)
)zs",
                 "7\n" + kEndedCall + "\n7\n" + kEndedCall + "\n7\n8\n");
}

}  // namespace
}  // namespace dbi::test
