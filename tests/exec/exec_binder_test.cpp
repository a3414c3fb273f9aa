// dbi_exec on every backend, written as its users write it: positional and
// named parameters, lists and tables, typed annotations, directives, and
// the refusals, each with what the script must print.
#include <string>

#include "script_fixture.h"

namespace dbi::test {
namespace {

using ExecBinder = ScriptTest;

TEST_F(ExecBinder, PositionalValuesBindInArgumentOrder) {
    expectPrints(R"zs(
fresh()
local s = "two"
local k = 2
local none
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s, r) VALUES (?, ?, ?)", 1, "one", 1.5)))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s, r) VALUES (?, ?, ?)", @i32(k), @s, @f64(2.5))))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s, r) VALUES (?, ?, ?)", 3, nil, @none)))
print(ok(dbi_exec(db, "SELECT k, s FROM dbi_bx ORDER BY k")))
print(ok(dbi_exec(db, "SELECT k FROM dbi_bx WHERE r = 1.5 OR r = 2.5 ORDER BY k")))
)zs",
                 "1\n1\n1\n{{k = 1, s = \"one\"}, {k = 2, s = \"two\"}, {k = 3}}\n{{k = 1}, {k = 2}}\n");
}

TEST_F(ExecBinder, NamedParametersBindEveryOccurrenceInSqlOrder) {
    expectPrints(R"zs(
fresh()
local name = "seven"
local x = 7
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s, r) VALUES (:x, :Name, :x)", @name => ":NAME", @x => ":x")))
print(ok(dbi_exec(db, "SELECT k, s FROM dbi_bx WHERE k = :k AND r = 7", @i32(x) => ":k")))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = :nothere", @x => ":x")))
)zs",
                 "1\n{{k = 7, s = \"seven\"}}\ncan't found named param nothere\n");
}

TEST_F(ExecBinder, ListsTablesAndRecordsLineUpWithTheMarkers) {
    expectPrints(R"zs(
fresh()
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", {1, 2})))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", {{3, "c"}, {4, "d"}})))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", {{k = 5, s = "e"}, {k = 6, s = "f"}})))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s, r) VALUES (?, ?, ?)", {{k = 7, s = "g"}, {k = 8, s = "h"}}, @upper(1), @f64(0.5))))
print(ok(dbi_exec(db, "SELECT k, s FROM dbi_bx ORDER BY k")))
print(ok(dbi_exec(db, "SELECT k FROM dbi_bx WHERE r = 0.5 ORDER BY k")))
)zs",
                 "2\n2\n2\n2\n{{k = 1}, {k = 2}, {k = 3, s = \"c\"}, {k = 4, s = \"d\"}, {k = 5, s = \"e\"}, "
                 "{k = 6, s = \"f\"}, {k = 7, s = \"g\"}, {k = 8, s = \"h\"}}\n{{k = 7}, {k = 8}}\n");
}

TEST_F(ExecBinder, ScalarsBesideListsAreWidenedAndUnequalListsRefused) {
    expectPrints(R"zs(
fresh()
local s = "other"
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", {1, 2, 3}, "same")))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (s, k) VALUES (?, ?)", @str(s), @i32(4, 5, 6))))
print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", {7, 8, 9}, {"a", "b"})))
print(ok(dbi_exec(db, "SELECT k, s FROM dbi_bx ORDER BY k")))
)zs",
                 "3\n3\nargument 0 holds 3 values but argument 1 holds 2: every list bound to one statement must "
                 "hold one value per row; give them the same length\n{{k = 1, s = \"same\"}, {k = 2, s = \"same\"}, "
                 "{k = 3, s = \"same\"}, {k = 4, s = \"other\"}, {k = 5, s = \"other\"}, {k = 6, s = \"other\"}}\n");
}

TEST_F(ExecBinder, NilElementsBindNullAndUnconvertibleOnesAreRefused) {
    expectPrints(R"zs(
fresh()
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", {1, 2, 3}, {"a", nil, "c"})))
local d = {{k = 4, s = "d"}, {k = 5}}
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", d)))
print(ok(dbi_exec(db, "SELECT k, s FROM dbi_bx ORDER BY k")))
print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", {1, "x", 3})))
print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", {{k = 6, s = "f"}, {k = "seven", s = "g"}})))
print(#ok(dbi_exec(db, "SELECT k FROM dbi_bx")))
)zs",
                 "3\n2\n{{k = 1, s = \"a\"}, {k = 2}, {k = 3, s = \"c\"}, {k = 4, s = \"d\"}, {k = 5}}\n"
                 "argument 0, element 1: a string (x) does not convert to i32; give a value of that type, or nil "
                 "for NULL\n"
                 "argument 0, field k, element 1: a string (seven) does not convert to i32; give a value of that "
                 "type, or nil for NULL\n"
                 "5\n");
}

// Elements bind in key order whatever order the script stored them in, a
// missing key being NULL.
TEST_F(ExecBinder, ArraysBindInKeyOrder) {
    expectPrints(R"zs(
fresh()
local ks = {}
local ss = {}
for i = 3, 0, -1 do ks[i] = 10 + i end
ss[3] = "d"
ss[0] = "a"
ss[2] = "c"
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", ks, ss)))
print(ok(dbi_exec(db, "SELECT k, s FROM dbi_bx ORDER BY k")))
)zs",
                 "4\n{{k = 10, s = \"a\"}, {k = 11}, {k = 12, s = \"c\"}, {k = 13, s = \"d\"}}\n");
}

TEST_F(ExecBinder, TypedAnnotationsConvertBeforeBinding) {
    expectPrints(R"zs(
fresh()
local v = 44
local n = "narrow"
local w = L"wide"
local big = 4294967295
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s, u) VALUES (?, ?, ?)", @i8(v), @wstr(n), @u32(big))))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", 2, @w)))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", @i16(3, 4), @wstr(w))))
local ws = {L"x", nil, "y"}
local us = {nil, 4294967295, 1}
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s, u) VALUES (?, ?, ?)", {5, 6, 7}, @wstr(ws), @u32(us))))
print(ok(dbi_exec(db, "SELECT k, s, u FROM dbi_bx ORDER BY k")))
)zs",
                 "1\n1\n2\n3\n{{k = 2, s = \"wide\"}, {k = 3, s = \"wide\"}, {k = 4, s = \"wide\"}, "
                 "{k = 5, s = \"x\"}, {k = 6, u = 4294967295}, {k = 7, s = \"y\", u = 1}, "
                 "{k = 44, s = \"narrow\", u = 4294967295}}\n");
}

TEST_F(ExecBinder, DatesArriveAsTheHostNumbersSay) {
    expectPrints(R"zs(
fresh()
local day = 45351
local at = 45351.5
local text = "2024-03-01"
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, d, t) VALUES (?, ?, ?)", 1, @date(day), @datetime(at))))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, d, t) VALUES (?, ?, ?)", 2, @date(text), @datetime(45352.25))))
local days = {45353, "2024-03-04"}
local times = {45353.75, "2024-03-04 06:00:00"}
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, d, t) VALUES (?, ?, ?)", {3, 4}, @date(days), @datetime(times))))
print(ok(dbi_exec(db, "SELECT k, d, t FROM dbi_bx ORDER BY k")))
)zs",
                 "1\n1\n2\n{{k = 1, d = 45351.0, t = 45351.5}, {k = 2, d = 45352.0, t = 45352.25}, "
                 "{k = 3, d = 45353.0, t = 45353.75}, {k = 4, d = 45355.0, t = 45355.25}}\n");
}

TEST_F(ExecBinder, TimesOfDayArriveFromNumbersAndTexts) {
    expectPrints(R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_tm")
ok(dbi_exec(db, "CREATE TABLE dbi_tm (k INT, tm TIME)"))
local noon = 0.5
local text = "10:11:12"
print(ok(dbi_exec(db, "INSERT INTO dbi_tm (k, tm) VALUES (?, ?)", 1, @time(noon))))
print(ok(dbi_exec(db, "INSERT INTO dbi_tm (k, tm) VALUES (?, ?)", 2, @time(text))))
print(ok(dbi_exec(db, "INSERT INTO dbi_tm (k, tm) VALUES (?, ?)", 3, @time(0.25))))
print(ok(dbi_exec(db, "SELECT k FROM dbi_tm WHERE tm = '12:00:00' OR tm = '10:11:12' OR tm = '06:00:00' ORDER BY k")))
dbi_exec(db, "DROP TABLE dbi_tm")
)zs",
                 "1\n1\n1\n{{k = 1}, {k = 2}, {k = 3}}\n");
}

TEST_F(ExecBinder, UnsignedSixtyFourBitValuesArriveExactlyOrAreRefused) {
    const std::string column = isMysql() ? "BIGINT UNSIGNED" : isPostgres() ? "NUMERIC(20)" : "INTEGER";
    const std::string body = R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_bu")
ok(dbi_exec(db, "CREATE TABLE dbi_bu (u )zs" + column + R"zs()"))
local top = "18446744073709551615"
local r = dbi_exec(db, "INSERT INTO dbi_bu (u) VALUES (?)", @u64(top))
if r[0] == 0 then
  print(#ok(dbi_exec(db, "SELECT 1 AS one FROM dbi_bu WHERE u = 18446744073709551615")))
else
  print(r[1])
end
dbi_exec(db, "DROP TABLE dbi_bu")
)zs";
    expectPrints(body, isSqlite() ? "argument 0: the unsigned value 18446744073709551615 is beyond SQLite's integers (at "
                                    "most 9223372036854775807) and would be stored wrapped or rounded; bind it as "
                                    "text or as a real number\n"
                                  : "1\n");
}

TEST_F(ExecBinder, DirectivesShapeTheResult) {
    expectPrints(R"zs(
fresh()
ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", {1, 2, 3}, {"a", "b", nil}))
print(ok(dbi_exec(db, "SELECT k FROM dbi_bx ORDER BY k", @limit(2))))
print(ok(dbi_exec(db, "SELECT k FROM dbi_bx ORDER BY k", @limitupper(1))))
print(ok(dbi_exec(db, "SELECT k FROM dbi_bx ORDER BY k", @range(1, 2))))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx ORDER BY k", @limitlower(9))))
print(#ok(dbi_exec(db, "SELECT k FROM dbi_bx ORDER BY k", @limitx(1))))
print(#ok(dbi_exec(db, "SELECT k FROM dbi_bx ORDER BY k", @limit("1"))))
print(#ok(dbi_exec(db, "SELECT k FROM dbi_bx ORDER BY k", @range(1, 2.5))))
print(ok(dbi_exec(db, "SELECT s FROM dbi_bx WHERE k = 3", @nullable(0))))
print(ok(dbi_exec(db, "SELECT k AS Kk FROM dbi_bx WHERE k = 1", @upper(1))))
print(ok(dbi_exec(db, "SELECT k AS Kk FROM dbi_bx WHERE k = 1", @upper(2))))
print(ok(dbi_exec(db, "SELECT s FROM dbi_bx WHERE k = 3", @null(0))))
print(ok(dbi_exec(db, "SELECT s FROM dbi_bx WHERE k = 3")))
print(ok(dbi_exec(db, "SELECT s FROM dbi_bx WHERE k = 1", @unicode(1))))
print(ok(dbi_exec(db, "SELECT s FROM dbi_bx WHERE k = 1", @encoding("GBK"))))
print(fails(dbi_exec(db, "SELECT s FROM dbi_bx", @encoding("NO-SUCH-SET"))))
)zs",
                 "{{k = 1}, {k = 2}}\n{{k = 1}}\n{{k = 1}, {k = 2}}\nDid not receive enough data.\n3\n3\n3\n"
                 "{{s = \"\"}}\n{{KK = 1}}\n{{kk = 1}}\n{{s = \"\"}}\n{{}}\n{{s = L\"a\"}}\n{{s = \"a\"}}\n"
                 "@encoding can't convert from UTF-8 to NO-SUCH-SET\n");
}

// Text arrives from every backend as UTF-8: @unicode widens it as UTF-8,
// with @encoding from the set it was converted to.
TEST_F(ExecBinder, UnicodeWidensTextAsUtf8) {
    expectPrints(R"zs(
fresh()
ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", 1, "名字é"))
print(ok(dbi_exec(db, "SELECT s FROM dbi_bx WHERE k = 1", @unicode(1))))
print(ok(dbi_exec(db, "SELECT s FROM dbi_bx WHERE k = 1", @unicode(1), @encoding("UTF-8", "GB18030"))))
)zs",
                 "{{s = L\"名字é\"}}\n{{s = L\"名字é\"}}\n");
}

// A statement's count is the sum over its rows, whether the lists ran row
// by row or, over ODBC, as one array.
TEST_F(ExecBinder, CountsAreSummedOverTheRowsOfLists) {
    expectPrints(R"zs(
fresh()
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", {1, 2, 3})))
print(ok(dbi_exec(db, "UPDATE dbi_bx SET s = ? WHERE k = ?", {"x", "y"}, {1, 2})))
print(ok(dbi_exec(db, "UPDATE dbi_bx SET u = COALESCE(u, 0) + 1 WHERE k >= ?", {1, 2})))
print(ok(dbi_exec(db, "UPDATE dbi_bx SET u = u + 1 WHERE k >= ?", {1, 3, 5})))
print(ok(dbi_exec(db, "UPDATE dbi_bx SET u = u + 1 WHERE k >= ? AND s = ?", {1, 3}, {"x", nil})))
print(ok(dbi_exec(db, "SELECT k, s, u FROM dbi_bx ORDER BY k")))
)zs",
                 "3\n2\n5\n4\n1\n{{k = 1, s = \"x\", u = 3}, {k = 2, s = \"y\", u = 3}, {k = 3, u = 4}}\n");
}

TEST_F(ExecBinder, AnnotationErrorsAreReportedAndNothingRuns) {
    expectPrints(R"zs(
fresh()
local s = "x"
local t = {a = 1}
local m
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = ?", @i8(s))))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = ?", @i64(5))))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = ?", @int(5))))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = ?", @time(1))))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = ? AND s = ?", t, 1)))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx", @limit())))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx", @range(5))))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx", @meta(1))))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx", @result(1))))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx", @@i32(1))))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx", @@i33(m))))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx", @upper())))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx", @null())))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx", @unicode())))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx", @encoding())))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx", @encoding(1))))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx", @encoding("UTF-8", 2))))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx", @datefield())))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = :x", @m => "x, out")))
print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", @m => "sideways")))
print(dbi_exec(db, "SELECT nosuch FROM dbi_bx")[0])
print(#ok(dbi_exec(db, "SELECT k FROM dbi_bx")))
)zs",
                 "@ i8 type 2 error\n"
                 "@ i64 type index 1 error\n"
                 "@ should has type\n"
                 "@datetime should be datetime type\n"
                 "param 0 must be 1D array\n"
                 "@limit need 1 args\n"
                 "@range need 2 args\n"
                 "@meta need Var\n"
                 "@result need Var\n"
                 "@@ arg need Var\n"
                 "@@i33: unknown into type 'i33'; use @@, @@vec or @@ followed by i8, i16, i32, i64, u8, u16, u32, "
                 "u64, f32, f64, str, wstr, blob, date, time or datetime (with vec after i32, i64, f32, f64, str, "
                 "wstr, blob, date, time, datetime for all rows)\n"
                 "@upper need 1 args\n"
                 "@null need 1 args\n"
                 "@unicode need 1 args\n"
                 "@encoding need at least one args\n"
                 "@encoding first arg should be string\n"
                 "@encoding second arg should be string\n"
                 "@ @datefield eval error\n"
                 "-> named param should start with :\n"
                 "-> unknown direction 'sideways': write in, out or io\n"
                 "1\n"
                 "0\n");
}

TEST_F(ExecBinder, OutputDirectionsNeedAConnectorThatReturnsThem) {
    if (backend().isOdbc() && !(backend().name == "odbc_sqlite")) GTEST_SKIP() << "this driver returns output parameters";
    const std::string name = backend().isOdbc() ? "ODBC" : isSqlite() ? "SQLite" : isMysql() ? "MySQL" : "PostgreSQL";
    expectPrints(R"zs(
fresh()
local x = 1
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = ?", @x => io)))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = :k", @i32(x) => ":k, out")))
)zs",
                 "@ (argument 0): the " + name +
                     " connector cannot return output parameters; leave out the direction, or call the procedure "
                     "over an ODBC session\n"
                     "@i32 (argument 0): the " + name +
                     " connector cannot return output parameters; leave out the direction, or call the procedure "
                     "over an ODBC session\n");
}

// The variable of an io parameter receives what the procedure left in it;
// here NULL, which makes it nil.
TEST_F(ExecBinder, AnIoParameterWritesBackIntoItsVariable) {
    if (!backend().isOdbc() || (backend().name == "odbc_sqlite")) GTEST_SKIP() << "procedures with output parameters: ODBC";
    const std::string create =
        isMysql() ? "CREATE PROCEDURE dbi_bn(INOUT x INT) SET x = NULL"
                  : "CREATE PROCEDURE dbi_bn(INOUT x INT) LANGUAGE plpgsql AS $$ BEGIN x := NULL; END $$";
    expectPrints(R"zs(
dbi_exec(db, "DROP PROCEDURE IF EXISTS dbi_bn")
ok(dbi_exec(db, ")zs" + create + R"zs("))
local x = 5
local y = 6
ok(dbi_exec(db, "CALL dbi_bn(?)", @x => io))
ok(dbi_exec(db, "CALL dbi_bn(:v)", @i32(y) => ":v, io"))
print(x, y)
dbi_exec(db, "DROP PROCEDURE dbi_bn")
)zs",
                 "nil\tnil\n");
}

// What the procedure leaves in an out or io parameter reaches the script's
// variable: an io value it changed, typed out parameters (positional and
// named), and a nil variable, which sends NULL.
TEST_F(ExecBinder, OutputParametersWriteBackWhatTheProcedureReturned) {
    if (!backend().isOdbc() || (backend().name == "odbc_sqlite")) GTEST_SKIP() << "procedures with output parameters: ODBC";
    const std::string doubling =
        isMysql() ? "CREATE PROCEDURE dbi_bd(INOUT x INT) SET x = COALESCE(x * 2, 100)"
                  : "CREATE PROCEDURE dbi_bd(INOUT x INT) LANGUAGE plpgsql AS $$ BEGIN x := COALESCE(x * 2, 100); END $$";
    const std::string outputs =
        isMysql() ? "CREATE PROCEDURE dbi_bo(IN a INT, OUT b VARCHAR(20), OUT c DOUBLE) "
                    "BEGIN SET b = REPEAT('x', a); SET c = a / 4.0; END"
                  : "CREATE PROCEDURE dbi_bo(IN a INT, OUT b TEXT, OUT c DOUBLE PRECISION) LANGUAGE plpgsql AS "
                    "$$ BEGIN b := repeat('x', a); c := a / 4.0; END $$";
    expectPrints(R"zs(
dbi_exec(db, "DROP PROCEDURE IF EXISTS dbi_bd")
dbi_exec(db, "DROP PROCEDURE IF EXISTS dbi_bo")
ok(dbi_exec(db, ")zs" + doubling + R"zs("))
ok(dbi_exec(db, ")zs" + outputs + R"zs("))
local x = 5
local y = 7
local none
ok(dbi_exec(db, "CALL dbi_bd(?)", @x => io))
ok(dbi_exec(db, "CALL dbi_bd(:v)", @i32(y) => ":v, io"))
ok(dbi_exec(db, "CALL dbi_bd(?)", @none => io))
print(x, y, none)
local s = "unset"
local c = 0.0
ok(dbi_exec(db, "CALL dbi_bo(?, ?, ?)", 3, @str(s) => out, @f64(c) => out))
print(s, c)
local s2
local c2
ok(dbi_exec(db, "CALL dbi_bo(:a, :b, :c)", @i32(y) => ":a", @str(s2) => ":b, out", @f64(c2) => ":c, out"))
print(s2, c2)
dbi_exec(db, "DROP PROCEDURE dbi_bd")
dbi_exec(db, "DROP PROCEDURE dbi_bo")
)zs",
                 "10\t14\t100\nxxx\t0.75\nxxxxxxxxxxxxxx\t3.5\n");
}

// Several data sets of one ODBC execution: the @result variables take the
// first ones, the payload the rest, in order.
TEST_F(ExecBinder, SeveralDataSetsGoToResultVariablesThenThePayload) {
    if (!backend().isOdbc() || backend().name == "odbc_sqlite") GTEST_SKIP() << "several data sets: ODBC servers";
    const std::string setup = isMysql() ? R"zs(
dbi_exec(db, "DROP PROCEDURE IF EXISTS dbi_ms")
ok(dbi_exec(db, "CREATE PROCEDURE dbi_ms() BEGIN SELECT 1 AS a; SELECT 2 AS b; SELECT 3 AS c; END"))
local sql = "CALL dbi_ms()"
)zs"
                                        : R"zs(
local sql = "SELECT 1 AS a; SELECT 2 AS b; SELECT 3 AS c"
)zs";
    expectPrints(setup + R"zs(
local first
print(ok(dbi_exec(db, sql, @result(first))))
print(first)
print(ok(dbi_exec(db, sql)))
if sql == "CALL dbi_ms()" then dbi_exec(db, "DROP PROCEDURE dbi_ms") end
)zs",
                 "{{{b = 2}}, {{c = 3}}}\n{{a = 1}}\n{{{a = 1}}, {{b = 2}}, {{c = 3}}}\n");
}

}  // namespace
}  // namespace dbi::test
