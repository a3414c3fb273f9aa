// How transactions end, checked by what another session sees: a session in
// manual-commit mode stays in it after every commit and rollback (and
// closing it, or giving it back to its pool, keeps nothing it left open);
// a transaction begun in SQL text ends with dbi_commit or dbi_rollback, on
// psqlODBC too, where a prepared BEGIN would hold nothing.
#include <string>

#include "script_fixture.h"

namespace dbi::test {
namespace {

using TransactionEnds = ScriptTest;

// rows(s): the keys of dbi_bx as session s sees them, in order.
const std::string kRows = R"zs(
fresh()
local other = ok(dbi_session(dburl))
function rows(s)
  local r = ok(dbi_exec(s, "SELECT k FROM dbi_bx ORDER BY k"))
  local out = "["
  for i = 0, #r - 1 do out = out .. " " .. r[i].k end
  return out .. " ]"
end
)zs";

TEST_F(TransactionEnds, ManualCommitModeOutlastsEveryCommitAndRollback) {
    if (!backend().quirks.autocommitSwitchable) GTEST_SKIP() << "the connector keeps auto-commit on";
    expectPrints(kRows + R"zs(
function manual(s, base)
  s.autocommit = 0
  ok(dbi_exec(s, "INSERT INTO dbi_bx (k) VALUES (?)", base + 1))
  ok(dbi_rollback(s))
  ok(dbi_exec(s, "INSERT INTO dbi_bx (k) VALUES (?)", base + 2))
  ok(dbi_rollback(s))
  ok(dbi_exec(s, "INSERT INTO dbi_bx (k) VALUES (?)", base + 3))
  ok(dbi_commit(s))
  ok(dbi_exec(s, "INSERT INTO dbi_bx (k) VALUES (?)", base + 4))
  print(s.autocommit .. " " .. rows(other))
end
manual(db, 0)
dbi_close(db)
print(rows(other))
ok(dbi_pool("manual", dburl, 1, 1))
local p = ok(dbi_pool_session("manual"))
manual(p, 10)
dbi_close(p)
p = ok(dbi_pool_session("manual"))
print(p.autocommit .. " " .. rows(other))
dbi_close(p)
dbi_exec(other, "DROP TABLE dbi_bx")
dbi_close(other)
)zs",
                 "0 [ 3 ]\n[ 3 ]\n0 [ 3 13 ]\n1 [ 3 13 ]\n");
}

TEST_F(TransactionEnds, ATransactionBegunInSqlEndsWithCommitOrRollback) {
    const std::string begin = backend().dialect == "mysql" ? "START TRANSACTION" : "BEGIN";
    expectPrints(kRows + R"zs(
ok(dbi_exec(db, ")zs" + begin + R"zs("))
ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (1)"))
ok(dbi_rollback(db))
print(rows(other))
ok(dbi_exec(db, ")zs" + begin + R"zs("))
ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (2)"))
ok(dbi_commit(db))
print(rows(other))
ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (3)"))
print(rows(other))
dbi_close(db)
print(rows(other))
dbi_exec(other, "DROP TABLE dbi_bx")
dbi_close(other)
)zs",
                 "[ ]\n[ 2 ]\n[ 2 3 ]\n[ 2 3 ]\n");
}

// Under auto-commit the rows before a failing one stay written; the message
// says which row failed and how many ran before it.  Drivers that bind the
// list as one array tell only how many rows they ran.
TEST_F(TransactionEnds, AListFailingPartWayUnderAutoCommitSaysWhere) {
    std::string where = "row 3 (counting from 0) of the 5 rows bound failed, and the 3 rows before it ran: ";
    std::string kept = "3";
    if (backend().name == "odbc_mysql") {
        where = "the 5 rows bound failed as one array after the driver ran 0 of them: ";
        kept = "0";
    } else if (backend().name == "odbc_sqlite") {
        where = "the 5 rows bound failed as one array after the driver ran 3 of them: ";
    }
    const Run run = script(R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_keyed")
ok(dbi_exec(db, "CREATE TABLE dbi_keyed (k INT PRIMARY KEY, s VARCHAR(10))"))
print(fails(dbi_exec(db, "INSERT INTO dbi_keyed (k, s) VALUES (?, ?)", {1, 2, 3, 2, 5}, {"a", "b", "c", "d", "e"})))
print(#ok(dbi_exec(db, "SELECT k FROM dbi_keyed")))
dbi_exec(db, "DROP TABLE dbi_keyed")
)zs");
    ASSERT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out.rfind(where, 0), 0u) << run.out;
    EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), kept + "\n") << run.out;
}

}  // namespace
}  // namespace dbi::test
