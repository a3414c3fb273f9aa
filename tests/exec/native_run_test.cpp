// A statement that its connector runs through its own client library must
// deliver to the script exactly what the data layer's record set delivers:
// each script here runs twice, with native runs switched off (the test
// switch DBI_NATIVE_RUNS=0, read when each run's host loads the plug-in)
// and on, and prints the same.  And a
// transaction begun by BEGIN in SQL text counts as one for a kept statement
// whose table changed.
#include <cstdlib>
#include <string>

#include "script_fixture.h"
#include "native_runs_switch.h"

namespace dbi::test {
namespace {

class NativeRuns : public ScriptTest {
protected:
    Run scriptWithNativeRuns(const std::string& body, bool on) {
        SetNativeRuns(on);
        Run run = script(body);
        SetNativeRuns(true);
        return run;
    }

    // Runs body both ways; both must end cleanly and print the same.
    void expectSameBothWays(const std::string& body) {
        const Run off = scriptWithNativeRuns(body, false);
        const Run on = scriptWithNativeRuns(body, true);
        EXPECT_EQ(off.rc, 0) << off.err;
        EXPECT_EQ(on.rc, 0) << on.err;
        EXPECT_FALSE(off.out.empty());
        EXPECT_EQ(on.out, off.out) << on.err;
    }
};

// Every column type PostgreSQL's record sets deliver, with NULLs, empty
// values and values the connector reads wrongly, with @meta; each query
// run twice (a first run and a later one of the same statement).
TEST_F(NativeRuns, PostgresColumnsAndValues) {
    if (!isPostgres() || backend().isOdbc()) GTEST_SKIP() << "the PostgreSQL connector's record sets";
    struct Case {
        const char* type;
        const char* values;  // SQL literals, comma-separated
    };
    const Case cases[] = {
        {"int2", "1, -32768, NULL"},
        {"int4", "2147483647, 0, NULL"},
        {"int8", "-9007199254740993, 9223372036854775807, NULL"},
        {"numeric(10,2)", "4.5, -0.01, NULL"},
        {"numeric", "1.23456789012345678, 'NaN', NULL"},
        {"float4", "1.5, 'Infinity', 'NaN'"},
        {"float8", "0.1, '-Infinity', NULL"},
        {"text", "'x', '', NULL"},
        {"varchar(9)", "'y', '', NULL"},
        {"char(3)", "'a', '', NULL"},
        {"bytea", "'\\x0102ff'::bytea, ''::bytea, NULL"},
        {"bool", "true, false, NULL"},
        {"date", "'2024-02-29', '0001-01-01', NULL"},
        {"timestamp", "'2024-02-29 10:30:00.123', '1999-12-31 23:59:59', NULL"},
        {"timestamptz", "'2024-02-29 10:30:00+02', '2000-01-01 00:00:00Z', NULL"},
        {"time", "'10:30:00', '24:00:00', NULL"},
        {"timetz", "'10:00:00+02', '23:59:59-05', NULL"},
        {"json", "'[1, 2]', '[]', NULL"},
        {"interval", "'1 day', '-2 hours', NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string body = std::string(R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_nt")
ok(dbi_exec(db, "CREATE TABLE dbi_nt (n INT, v )zs") + c.type + R"zs()"))
local values = ")zs" + std::string(c.values) + R"zs("
ok(dbi_exec(db, "INSERT INTO dbi_nt SELECT row_number() OVER (), v FROM (SELECT unnest(ARRAY[" .. values .. "]::)zs" +
                                 c.type + R"zs([]) AS v) AS t"))
for i = 1, 2 do
  cols = nil
  print(dbi_exec(db, "SELECT v, v IS NULL AS isnull FROM dbi_nt WHERE n >= ? ORDER BY n", 1, @meta(cols)))
  print(cols)
end
print(dbi_exec(db, "SELECT v FROM dbi_nt WHERE n = ?", 2, @@got))
print(got)
dbi_exec(db, "DROP TABLE dbi_nt")
)zs";
        expectSameBothWays(body);
    }
}

// Parameters and what the server infers from them, counts, and errors,
// on every backend (the switch changes nothing where no statement runs
// natively).
TEST_F(NativeRuns, ParametersCountsAndErrors) {
    const std::string pg = isPostgres() && !backend().isOdbc() ? "true" : "false";
    expectSameBothWays("local pg = " + pg + R"zs(
fresh()
print(dbi_exec(db, "INSERT INTO dbi_bx (k, s, r, u) VALUES (?, ?, ?, ?)", 1, "one", 1.5, 5000000000))
print(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", 2, "two"))
print(dbi_exec(db, "UPDATE dbi_bx SET r = ? WHERE k >= ?", 2.5, 1))
print(dbi_exec(db, "SELECT ? AS a", 5))
print(dbi_exec(db, "SELECT ? AS a", @i32(7)))
local seven = 7
local real = 7.5
print(dbi_exec(db, "SELECT ? AS a", @i64(seven)))
print(dbi_exec(db, "SELECT ? AS a", @f64(real)))
print(dbi_exec(db, "SELECT ? AS a", "text"))
print(dbi_exec(db, "SELECT ? + ? AS a", 5, 6))
print(dbi_exec(db, "SELECT k, s FROM dbi_bx WHERE k = ?", 2))
print(dbi_exec(db, "SELECT substr(s, ?) AS t FROM dbi_bx WHERE k = ?", 2, 1))
print(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k > ?", 100))
print(dbi_exec(db, "SELECT k, s FROM dbi_bx WHERE k = ?", 1, @@k, @@s))
print(k, s)
print(dbi_exec(db, "SELECT k FROM dbi_bx ORDER BY k", @limit(1)))
print(dbi_exec(db, "SELEC k FROM dbi_bx"))
print(dbi_exec(db, "SELECT nothere FROM dbi_bx WHERE k = ?", 1))
if pg == 1 then
  print(dbi_exec(db, "CREATE UNIQUE INDEX dbi_bx_k ON dbi_bx (k)"))
  print(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", 1))
  print(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", 3))
  print(dbi_trans_begin(db)[0])
  print(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", 4))
  print(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", 1))
  print(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", 5))
  print(dbi_rollback(db)[0])
  print(dbi_exec(db, "SELECT k FROM dbi_bx ORDER BY k"))
  print(dbi_exec(db, "SELECT a::uuid FROM (SELECT ?::text AS a) AS t", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"))
  print(dbi_exec(db, "SELECT 1 AS a; SELECT 2 AS b"))
  print(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?), (?) RETURNING k", 6, 7))
  print(dbi_exec(db, "DELETE FROM dbi_bx WHERE k > ?", 5))
  print(dbi_exec(db, "SELECT ?::oid AS o, ARRAY[1, 2] AS arr, 12.5::money AS m, 'ab'::name AS n", 5))
  print(dbi_exec(db, "SHOW client_encoding"))
  print(dbi_exec(db, ""))
  print(dbi_exec(db, "COPY dbi_bx TO STDOUT"))
end
)zs");
}

// A kept statement whose table another session changed while this one is
// inside a transaction begun by BEGIN in SQL text: the call fails saying to
// roll back, as inside a transaction the plug-in began; after the rollback
// the statement is made again.
TEST_F(NativeRuns, TextBeginCountsAsATransactionForAChangedTable) {
    if (!(isPostgres() || isMysql()) || backend().isOdbc()) GTEST_SKIP() << "the connection tells its transaction";
    const Run run = script(R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_bx")
ok(dbi_exec(db, "CREATE TABLE dbi_bx (k INT, s VARCHAR(10))"))
ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (1, 'one')"))
local q = "SELECT * FROM dbi_bx WHERE k = ?"
ok(dbi_exec(db, q, 1))
ok(dbi_exec(db, q, 1))
ok(dbi_exec(db, "BEGIN"))
ok(dbi_exec(db, "SELECT 1 AS one"))
local other = ok(dbi_session(dburl))
ok(dbi_exec(other, "ALTER TABLE dbi_bx ADD z INT"))
dbi_close(other)
print(fails(dbi_exec(db, q, 1)))
ok(dbi_exec(db, "ROLLBACK"))
local r = ok(dbi_exec(db, q, 1))[0]
print(r.k, r.s, r.z)
)zs");
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out.rfind("the table changed under a cached statement, so the transaction must be rolled back", 0),
              0u)
        << run.out;
    const std::string end = "1\tone\tnil\n";
    ASSERT_GE(run.out.size(), end.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end) << run.out;
}

// Statements dropped from a session's cache do not pile up on the server,
// and none is left for the next taker of a pooled session, also when the
// session went back inside an aborted transaction.
TEST_F(NativeRuns, DroppedStatementsDoNotPileUpOnTheServer) {
    if (!isPostgres() || backend().isOdbc()) GTEST_SKIP() << "statements the PostgreSQL connector prepares";
    expectPrints(R"zs(
local function prepared(s)
  return ok(dbi_exec(s, "SELECT count(*) AS n FROM pg_prepared_statements WHERE statement NOT LIKE '%pg_prepared%'"))[0].n
end
ok(dbi_pool("dropped", dburl, 1, 1))
local s = ok(dbi_pool_session("dropped"))
for i = 1, 300 do ok(dbi_exec(s, "SELECT " .. i .. " AS v WHERE 1 = ?", 1)) end
if prepared(s) < 100 then print("few") else print("many") end
ok(dbi_exec(s, "BEGIN"))
fails(dbi_exec(s, "SELECT nothing"))
dbi_close(s)
s = ok(dbi_pool_session("dropped"))
print(prepared(s))
dbi_close(s)
)zs",
                 "few\n0\n");
}

// A statement run natively is prepared once, under the connection's own
// name, and never by the data layer as well; a call with a limit still
// runs through the data layer, which prepares its own.
TEST_F(NativeRuns, OnlyTheNativeRunPreparesWhatItRuns) {
    if (!isPostgres() || backend().isOdbc()) GTEST_SKIP() << "statements the PostgreSQL connector prepares";
    expectPrints(R"zs(
fresh()
local function by_the_data_layer()
  return ok(dbi_exec(db, "SELECT count(*) AS n FROM pg_prepared_statements WHERE name NOT LIKE 'dbi\\_s%'"))[0].n
end
ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", 1))
for i = 1, 3 do ok(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = ?", i)) end
print(by_the_data_layer())
ok(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k >= ?", 1, @limit(1)))
print(by_the_data_layer())
)zs",
                 "0\n1\n");
}

}  // namespace
}  // namespace dbi::test
