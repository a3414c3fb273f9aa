// Lists run as many statements as they have rows, whether the backend sends
// them one by one or in one batch: a row that fails stops the list there,
// under auto-commit the rows before it stay written and none after it, and
// inside a transaction the failure is reported and a rollback leaves
// nothing; counts add up over the rows; a statement that returns rows per
// row keeps returning them.
#include <string>

#include "script_fixture.h"

namespace dbi::test {
namespace {

using ListBatch = ScriptTest;

// PostgreSQL's refusal of an INSERT over lists into a table that is not
// there, its caret under the table's name.
const std::string kNowhere = "INSERT INTO dbi_nowhere (k, s) VALUES (($1::int4), $2)";
const std::string kRefused = "[PostgreSQL]: postgresql_stmt_prepare error: ERROR:  relation \"dbi_nowhere\" does not "
                             "exist\nLINE 1: " + kNowhere + "\n" + std::string(20, ' ') + "^\n " + kNowhere + "\n";

// keyed(n, bad): n keys 1..n in the lists `ks` and texts in `ss`, except that row
// `bad` (counting from 0) repeats key 1; counted(): the rows of dbi_keyed,
// their least and their greatest key (the keys being distinct, these say
// which were written when they ran from 1 on).
const std::string kKeyed = R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_keyed")
ok(dbi_exec(db, "CREATE TABLE dbi_keyed (k INT PRIMARY KEY, s VARCHAR(10))"))
function keyed(n, bad)
  ks = {}
  ss = {}
  for i = 0, n - 1 do
    ks[i] = i + 1
    ss[i] = "s" .. i
  end
  if bad ~= nil then ks[bad] = 1 end
end
function counted()
  local r = ok(dbi_exec(db, "SELECT COUNT(*) AS n, MIN(k) AS l, MAX(k) AS m FROM dbi_keyed"))
  return r[0].n .. " " .. (r[0].l or "none") .. " " .. (r[0].m or "none")
end
)zs";

struct FailingRowCase {
    const char* name;
    const char* begin;   // script text run before the list
    const char* after;   // script text run after it failed
    const char* counted; // what counted() prints at the end
};

// The 500th of 1,000 rows repeats the first row's key.  Under auto-commit
// the 499 rows before it are written (keys 1..499) and
// none after it; inside a transaction (begun, or kept open in manual-commit
// mode) the failure is reported alike and the rollback leaves nothing.
TEST_F(ListBatch, TheFiveHundredthRowFailingStopsTheListThere) {
    std::string where = "row 499 (counting from 0) of the 1000 rows bound failed, and the 499 rows before it ran: ";
    if (backend().name == "odbc_mysql") GTEST_SKIP() << "the driver runs the list as one array and keeps none of it";
    if (backend().name == "odbc_sqlite")
        where = "the 1000 rows bound failed as one array after the driver ran 499 of them: ";
    const FailingRowCase cases[] = {
        {"auto-commit", "", "", "499 1 499"},
        {"transaction", "ok(dbi_trans_begin(db))", "dbi_rollback(db)", "0 none none"},
        {"manual commit", "db.autocommit = 0", "dbi_rollback(db)", "0 none none"},
    };
    for (const FailingRowCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "manual commit" && !backend().quirks.autocommitSwitchable) continue;
        const Run run = script(kKeyed + c.begin + R"zs(
keyed(1000, 499)
print(fails(dbi_exec(db, "INSERT INTO dbi_keyed (k, s) VALUES (?, ?)", ks, ss)))
)zs" + c.after + R"zs(
print(counted())
dbi_exec(db, "DROP TABLE dbi_keyed")
)zs");
        ASSERT_EQ(run.rc, 0) << run.err;
        EXPECT_EQ(run.out.rfind(where, 0), 0u) << run.out;
        EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), std::string(c.counted) + "\n")
            << run.out;
    }
}

// The first and the last of 1,200 rows failing (the last after a thousand
// rows had been answered).
TEST_F(ListBatch, AFailureAtEitherEndKeepsWhatRanBeforeIt) {
    if (backend().name == "odbc_mysql" || backend().name == "odbc_sqlite")
        GTEST_SKIP() << "the driver runs the list as one array";
    // SQLite runs lists row by row, a commit to the file each: seconds here
    // for what the test above shows already.
    if (isSqlite()) GTEST_SKIP() << "SQLite runs every list row by row";
    const Run run = script(kKeyed + R"zs(
keyed(3, nil)
ok(dbi_exec(db, "INSERT INTO dbi_keyed (k, s) VALUES (?, ?)", ks, ss))
keyed(1200, 0)
local first = fails(dbi_exec(db, "INSERT INTO dbi_keyed (k, s) VALUES (?, ?)", ks, ss))
print(counted())
keyed(1200, nil)
for i = 0, 1199 do ks[i] = ks[i] + 3 end
ks[1199] = 2
local last = fails(dbi_exec(db, "INSERT INTO dbi_keyed (k, s) VALUES (?, ?)", ks, ss))
print(counted())
print(first)
print(last)
dbi_exec(db, "DROP TABLE dbi_keyed")
)zs");
    ASSERT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out.rfind("3 1 3\n1202 1 1202\n", 0), 0u) << run.out;
    for (const char* where : {"\nrow 0 (counting from 0) of the 1200 rows bound failed, and no row before it ran: ",
                              "\nrow 1199 (counting from 0) of the 1200 rows bound failed, and the 1199 rows before it "
                              "ran: "})
        EXPECT_NE(run.out.find(where), std::string::npos) << where << run.out;
}

// What each statement over a list reports: the rows all its rows affected.
TEST_F(ListBatch, CountsAddUpOverTheRows) {
    expectPrints(kKeyed + R"zs(
keyed(1200, nil)
print(ok(dbi_exec(db, "INSERT INTO dbi_keyed (k, s) VALUES (?, ?)", ks, ss)))
print(ok(dbi_exec(db, "UPDATE dbi_keyed SET s = ? WHERE k > ?", {"x", "y", "z"}, {1190, 1195, 5000})))
print(ok(dbi_exec(db, "UPDATE dbi_keyed SET s = ? WHERE k = ?", {"one"}, {1})))
print(ok(dbi_exec(db, "DELETE FROM dbi_keyed WHERE k <= ?", {10, 20, 0})))
print(ok(dbi_exec(db, "SELECT s FROM dbi_keyed WHERE k IN (1196, 1200)")))
print(counted())
dbi_exec(db, "DROP TABLE dbi_keyed")
)zs",
                 "1200\n15\n1\n20\n{{s = \"y\"}, {s = \"y\"}}\n1180 21 1200\n");
}

// NULLs (nil in a list) of every column type go in their rows only.
TEST_F(ListBatch, NullsStayInTheirRows) {
    expectPrints(R"zs(
fresh()
local ds = {45351, 45352, 45353, nil}
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s, r, u, d) VALUES (?, ?, ?, ?, ?)",
  {1, 2, 3, nil}, {nil, "b", "c", "d"}, {1.5, nil, 3.5, 4.5}, {10, 20, nil, 40}, @date(ds))))
print(ok(dbi_exec(db, "SELECT k, s, u FROM dbi_bx ORDER BY COALESCE(k, 99)")))
print(ok(dbi_exec(db, "SELECT k FROM dbi_bx WHERE r IS NULL")))
print(ok(dbi_exec(db, "SELECT s FROM dbi_bx WHERE d IS NULL")))
print(ok(dbi_exec(db, "SELECT k FROM dbi_bx WHERE r > 4 OR d > ?", @date(45352))))
)zs",
                 "4\n{{k = 1, u = 10}, {k = 2, s = \"b\", u = 20}, {k = 3, s = \"c\"}, {s = \"d\", u = 40}}\n"
                 "{{k = 2}}\n{{s = \"d\"}}\n{{k = 3}, {}}\n");
}

// A statement over a list that returns rows returns them from every row;
// an upsert counts as the server counts it.  On PostgreSQL a text the
// server will not prepare is refused in its words, no row named, inside a
// transaction too (where a second attempt would only hear that the
// transaction is aborted).
TEST_F(ListBatch, RowsReturnedAndTextsRefusedGoAsBefore) {
    if (backend().name != "postgresql") GTEST_SKIP() << "RETURNING, ON CONFLICT and the refusal are PostgreSQL's";
    expectPrints(kKeyed + R"zs(
print(ok(dbi_exec(db, "INSERT INTO dbi_keyed (k, s) VALUES (?, ?) RETURNING k", {1, 2, 3}, {"a", "b", "c"})))
print(ok(dbi_exec(db, "SELECT k FROM dbi_keyed WHERE k = ?", {1, 3})))
print(ok(dbi_exec(db, "INSERT INTO dbi_keyed (k, s) VALUES (?, ?) ON CONFLICT (k) DO UPDATE SET s = 'x'", {1, 5}, {"a", "b"})))
print(fails(dbi_exec(db, "INSERT INTO dbi_nowhere (k, s) VALUES (?, ?)", {7, 8}, {"a", "b"})))
ok(dbi_trans_begin(db))
print(fails(dbi_exec(db, "INSERT INTO dbi_nowhere (k, s) VALUES (?, ?)", {7, 8}, {"a", "b"})))
ok(dbi_rollback(db))
print(counted())
dbi_exec(db, "DROP TABLE dbi_keyed")
)zs",
                 "{{k = 1}, {k = 2}, {k = 3}}\n{{k = 1}, {k = 3}}\n2\n" + kRefused + kRefused + "4 1 5\n");
}

// A prepared statement over lists runs again and again, each run done
// when it returns, and one whose row failed runs again afterwards.
TEST_F(ListBatch, APreparedListRunsAgainAndIsDone) {
    if (backend().name == "odbc_mysql" || backend().name == "odbc_sqlite")
        GTEST_SKIP() << "the driver runs the list as one array";
    expectPrints(kKeyed + R"zs(
local a = {1, 2, 3}
local st = ok(dbi_stmt(db, "INSERT INTO dbi_keyed (k) VALUES (?)", a))
print(ok(dbi_stmt_exec(st)) .. " " .. ok(dbi_stmt_done(st)))
local b = {4, 5, 1}
fails(dbi_stmt_exec(st, b))
print(ok(dbi_stmt_done(st)) .. " " .. counted())
local c = {6, 7}
print(ok(dbi_stmt_exec(st, c)) .. " " .. ok(dbi_stmt_done(st)) .. " " .. counted())
dbi_stmt_close(st)
dbi_exec(db, "DROP TABLE dbi_keyed")
)zs",
                 "3 1\n1 5 1 5\n2 1 7 1 7\n");
}

// On MariaDB, a table that cannot roll back (MyISAM, Aria) keeps the rows
// an array wrote before its failing row, in a transaction too: they are
// neither written twice nor hidden behind a failure of the first row, and
// the message says what stayed.  The failing row is a text too long for
// its column (strict for every table), on a table without a key.
TEST_F(ListBatch, OnMariaDbATableThatCannotRollBackKeepsTheRowsBeforeTheFailure) {
    if (backend().name != "mysql") GTEST_SKIP() << "MariaDB's own array execution";
    const std::string said = "the 1000 rows bound went as one array, and a row failed; the table cannot roll back";
    for (const char* engine : {"MyISAM", "Aria"}) {
        for (const char* begin : {"", "ok(dbi_trans_begin(db))"}) {
            SCOPED_TRACE(std::string(engine) + " " + begin);
            const Run run = script(std::string(R"zs(
ok(dbi_exec(db, "SET SESSION sql_mode = 'STRICT_ALL_TABLES'"))
dbi_exec(db, "DROP TABLE IF EXISTS dbi_plain")
ok(dbi_exec(db, "CREATE TABLE dbi_plain (k INT, s VARCHAR(4)) ENGINE = )zs") + engine + R"zs("))
local ks = {}
local ss = {}
for i = 0, 999 do
  ks[i] = i
  ss[i] = "s"
end
ss[499] = "too long"
)zs" + begin + R"zs(
print(fails(dbi_exec(db, "INSERT INTO dbi_plain (k, s) VALUES (?, ?)", ks, ss)))
dbi_rollback(db)
print(ok(dbi_exec(db, "SELECT COUNT(*) AS n, MAX(k) AS m FROM dbi_plain"))[0].n)
dbi_exec(db, "DROP TABLE dbi_plain")
)zs");
            ASSERT_EQ(run.rc, 0) << run.err;
            EXPECT_NE(run.out.find(said), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("Data too long"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), "499\n") << run.out;
        }
    }
}

// On MariaDB: the key the last row generated is the session's last row
// id, an upsert counts 2 for a row it updates, and a list larger than the
// server takes in one packet (max_allowed_packet, 64 MiB on the test
// server) still goes in, row by row.
TEST_F(ListBatch, OnMariaDbKeysUpsertsAndOversizedListsGoAsBefore) {
    if (backend().name != "mysql") GTEST_SKIP() << "MariaDB's own array execution";
    expectPrints(R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_auto")
ok(dbi_exec(db, "CREATE TABLE dbi_auto (id INT AUTO_INCREMENT PRIMARY KEY, k INT UNIQUE, s LONGTEXT)"))
print(ok(dbi_exec(db, "INSERT INTO dbi_auto (k) VALUES (?)", {1, 2, 3, 4})))
print(db.lastrowid == ok(dbi_exec(db, "SELECT MAX(id) AS m FROM dbi_auto"))[0].m)
print(ok(dbi_exec(db, "INSERT INTO dbi_auto (k, s) VALUES (?, ?) ON DUPLICATE KEY UPDATE s = VALUES(s)",
  {1, 2, 9}, {"x", nil, "z"})))
local mib = "x"
for i = 1, 20 do mib = mib .. mib end
local ks = {}
local ss = {}
for i = 0, 69 do
  ks[i] = 100 + i
  ss[i] = mib
end
print(ok(dbi_exec(db, "INSERT INTO dbi_auto (k, s) VALUES (?, ?)", ks, ss)))
print(ok(dbi_exec(db, "SELECT COUNT(*) AS n, SUM(LENGTH(s)) / 1048576 AS m FROM dbi_auto WHERE k >= 100")))
dbi_exec(db, "DROP TABLE dbi_auto")
)zs",
                 "4\n1\n3\n70\n{{n = 70, m = 70.0}}\n");
}

}  // namespace
}  // namespace dbi::test
