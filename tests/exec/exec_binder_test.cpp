// dbi_exec on every backend, written as its users write it: positional and
// named parameters, lists and tables, typed annotations, directives, and
// the refusals, each with what the script must print.
#include <string>
#include <vector>

#include "script_fixture.h"

namespace dbi::test {
namespace {

using ExecBinder = ScriptTest;

// Three rows: plain literals, annotated variables (@i32(k), @s, @f64(2.5)), and nil beside @none;
// row k=3 prints without s because nil binds NULL. Each insert prints 1 row, and the last query
// shows r kept 1.5 and 2.5 exactly.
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

// :x occurs twice in the INSERT and puts 7 in both k and r; :Name in the text is bound by ":NAME",
// so names match without regard to case, and the unbound :nothere is refused with its name printed
// without the colon.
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

// A `:name` in a text whose call binds no named value is refused by name
// (SQLite would count a parameter with no value, the servers a syntax
// error at the colon), except where the SQLite connector binds positional
// values to it; colons in literals and comments, `::` casts and `:=` are
// no markers.
TEST_F(ExecBinder, NamesInTheTextNeedNamedValues) {
    std::string body = R"zs(
fresh()
ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", 7, ":k"))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = :k")))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = ? AND s = :Name", 7)))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = ? AND s = : spaced", 7)))
print(ok(dbi_exec(db, "SELECT k FROM dbi_bx WHERE s = ':k' /* :k */ AND k = ?", 7)))
)zs";
    // Only the native SQLite connector parses :name itself; its ODBC form and the server backends
    // refuse the name.
    const bool sqliteReadsNames = isSqlite() && !backend().isOdbc();
    // On native SQLite the second call reports 2 markers with 1 value, and the third SQLite's own
    // token error at the bare colon; elsewhere both are refused by name. The first and last lines
    // are the same everywhere.
    std::string expected =
        "can't found named param k\n" +
        std::string(sqliteReadsNames ? "the SQLite statement has 2 parameter markers but 1 value is bound: bind one "
                                       "value (or one list of values) per marker\n"
                                     : "can't found named param Name\n") +
        (sqliteReadsNames ? "unrecognized token: \":\"\n" : "can't found named param spaced\n") + "{{k = 7}}\n";
    // 7 and ":k" fill ? and :Name in order, matching the row inserted at the start.
    if (sqliteReadsNames) {
        // SQLite reads `:name` itself: positional values bind to such
        // markers in order, as they always have.
        body += "print(ok(dbi_exec(db, \"SELECT k FROM dbi_bx WHERE k = ? AND s = :Name\", 7, \":k\")))\n";
        expected += "{{k = 7}}\n";
    }
    // The ::text and ::int casts must not be read as markers named text or int.
    if (isPostgres()) {
        body += "print(ok(dbi_exec(db, \"SELECT k::text AS t FROM dbi_bx WHERE k = ?::int\", 7)))\n";
        expected += "{{t = \"7\"}}\n";
    }
    // The := of a MySQL assignment must not be read as a marker.
    if (isMysql()) {
        body += "print(ok(dbi_exec(db, \"SELECT @v := k AS t FROM dbi_bx WHERE k = ?\", 7)))\n";
        expected += "{{t = 7}}\n";
    }
    expectPrints(body, expected);
}

// What an ODBC driver refused reaches the script on one line, each
// diagnostic record's words with its SQLSTATE; MySQL's syntax error for a
// text of several statements says why, in dbi_exec as in direct execution.
TEST_F(ExecBinder, DriverErrorsSayWhatWentWrong) {
    const bool mysql = backend().name == "mysql";
    // Each failing call prints its message and then a line "--", so messages can be split apart
    // even when one spans lines.
    const Run run = script(std::string(R"zs(
fresh()
function say(r) print(fails(r)) print("--") end
say(dbi_exec(db, "SELECT nosuch FROM dbi_bx"))
say(dbi_exec(db, "SELEC 1"))
)zs") + (mysql ? "say(dbi_exec(db, \"SELECT 1; SELECT 2\"))\n" : ""));
    ASSERT_EQ(run.rc, 0) << run.err;
    std::vector<std::string> messages;
    // Splits run.out at each "\n--\n"; adding 4 skips the separator, and a missing one means the
    // output ended mid-message.
    for (std::size_t at = 0; at < run.out.size();) {
        const std::size_t end = run.out.find("\n--\n", at);
        ASSERT_NE(end, std::string::npos) << run.out;
        messages.push_back(run.out.substr(at, end - at));
        at = end + 4;
    }
    // On native MySQL a third call sends two statements in one text.
    ASSERT_EQ(messages.size(), mysql ? 3u : 2u) << run.out;
    const std::string hint = " (MySQL sessions run one statement per call: send each statement in a call of its own)";
    for (const std::string& message : messages) {
        // The one-line and SQLSTATE checks apply to ODBC sessions only.
        if (!backend().isOdbc()) continue;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_NE(message.find("(SQLSTATE "), std::string::npos) << message;
        EXPECT_EQ(message.find("Diagnostic record"), std::string::npos) << message;
    }
    // The hint must appear for the two-statement text only, not for the plain syntax error of
    // "SELEC 1".
    if (mysql) {
        EXPECT_EQ(messages[1].find(hint), std::string::npos) << messages[1];
        EXPECT_NE(messages[2].find(hint), std::string::npos) << messages[2];
    }
}

// A flat list binds one row per element, a list of lists one row per inner list, and records by
// field name; beside records, @f64(0.5) fills r for both rows, so only k 7 and 8 match r = 0.5.
// Each insert prints 2.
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

// A scalar beside a list repeats for every row: "same" fills s for k 1 to 3, @str(s) for 4 to 6.
// Lists of 3 and 2 values are refused, and the final select shows no row 7 to 9.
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

// A nil element or a missing record field binds NULL. An element that does not convert to i32
// refuses the whole call, indexes counting from 0; the final count of 5 shows neither refused call
// inserted a row, not even the valid {k = 6}.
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
    // ks is filled from key 3 down to 0 yet binds 10 to 13 in key order; ss has no key 1, so row
    // k=11 has no s.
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

// @i8(v) and @u32(big) convert variables, @wstr(n) widens a narrow string, and @w binds a wide
// one; scalars widen to 2 rows beside @i16(3, 4) and to 3 beside {5, 6, 7}. Wide values read back
// as narrow text, and 4294967295 survives in u.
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

// With 45351 as 2024-02-29, "2024-03-01" arrives as 45352, "2024-03-04" as 45355, and "2024-03-04
// 06:00:00" as 45355.25, the fraction being the time of day.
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

// @time takes a day fraction or a text: 0.5 stores 12:00:00 and 0.25 06:00:00, so the query finds
// all three rows.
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

// 18446744073709551615 is the largest unsigned 64-bit value; MySQL and PostgreSQL store it in
// BIGINT UNSIGNED or NUMERIC(20), and finding the row prints 1, while SQLite refuses it as beyond
// its signed integers.
TEST_F(ExecBinder, UnsignedSixtyFourBitValuesArriveExactlyOrAreRefused) {
    const std::string column = isMysql() ? "BIGINT UNSIGNED" : isPostgres() ? "NUMERIC(20)" : "INTEGER";
    // The column type is spliced between two raw strings to finish the CREATE TABLE text.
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

// Rows k 1 to 3 with s "a", "b" and NULL. @limit(2), @limitupper(1) and @range(1, 2) cap the rows,
// and @limitlower(9) fails because 3 came. @limitx, a text @limit and a non-integer @range all
// still return 3. For the NULL s, @nullable(0) and @null(0) give "" while the default leaves the
// field out; @upper 1 and 2 upper- and lower-case the column name.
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
                 "{{k = 1}, {k = 2}}\n{{k = 1}}\n{{k = 1}, {k = 2}}\n"
                 "Did not receive enough data. @limitlower(9) asks for at least 9 rows, and 3 came\n3\n3\n3\n"
                 "{{s = \"\"}}\n{{KK = 1}}\n{{kk = 1}}\n{{s = \"\"}}\n{{}}\n{{s = L\"a\"}}\n{{s = \"a\"}}\n"
                 "@encoding can't convert from UTF-8 to NO-SUCH-SET\n");
}

// Text arrives from every backend as UTF-8: @unicode widens it as UTF-8,
// with @encoding from the set it was converted to.
TEST_F(ExecBinder, UnicodeWidensTextAsUtf8) {
    // The second call names UTF-8 and GB18030 as the sets to convert from and to, yet the wide
    // result is the same text.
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
    // Trace over k 1 to 3: the list {1, 2} matches k>=1 (3 rows) then k>=2 (2 rows), 5 in all,
    // leaving u 1, 2, 2; {1, 3, 5} adds 3+1+0 = 4; in the last update s = NULL matches nothing, so
    // only k=1 counts, ending at u 3, 3, 4.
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
    // Each annotation below stands as argument 3: the session counts as 1 and the SQL text as 2.
    const std::string at3 = " (argument 3 of the call, counting the session as 1): ";
    const std::string encoding = "@encoding takes the character set to convert text to, or the sets to convert from "
                                 "and to, as in @encoding(\"GBK\") or @encoding(\"UTF-8\", \"GBK\")";
    // @i64(5) is refused because an integer literal is no 64-bit value. The bad column yields
    // status 1 in element 0, and the final count of 0 shows no refused call inserted a row.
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
                 "@ i8 type 2 error: @i8(<variable>)" + at3 + "@i8 takes a number; the variable holds a string\n"
                 "@ i64 type index 1 error: @i64(5)" + at3 + "@i64 takes a 64-bit integer, which an integer "
                 "literal is not; hold the value in a variable (local n = 5) and annotate the variable; it was "
                 "given an integer\n"
                 "@ should has type: @int(5)" + at3 + "\"int\" is no type name. The types are i8, i16, i32, i64, "
                 "u8, u16, u32, u64, f32, f64, str, wstr, blob, date, time and datetime; in, out and io are "
                 "written after =>\n"
                 "@datetime should be datetime type: @time(1)" + at3 + "@time takes a day fraction as a real (0.5 "
                 "is noon) or a time text such as \"12:30:00\"; it was given an integer\n"
                 "param 0 must be 1D array: the table (argument 3 of the call, counting the session as 1) has "
                 "keys other than 0, 1, 2 ... or holds tables; pass a list such as {1, 2, 3}, or a table of "
                 "records as the only argument after the SQL text\n"
                 "@limit need 1 args: @limit()" + at3 + "@limit takes the number of rows, as in @limit(10)\n"
                 "@range need 2 args: @range(5)" + at3 + "@range takes the least and the most rows to read, as in "
                 "@range(1, 10); it was given one value\n"
                 "@meta need Var: @meta(1)" + at3 + "@meta takes the variable that receives the column "
                 "descriptions, as in @meta(cols)\n"
                 "@result need Var: @result(1)" + at3 + "@result takes the variable that receives a further "
                 "result set, as in @result(second)\n"
                 "@@ arg need Var: @@i32(1)" + at3 + "@@i32 takes the variable that receives the column, as in "
                 "@@i32(v)\n"
                 "@@i33: unknown into type 'i33'; use @@, @@vec or @@ followed by i8, i16, i32, i64, u8, u16, u32, "
                 "u64, f32, f64, str, wstr, blob, date, time or datetime (with vec after i32, i64, f32, f64, str, "
                 "wstr, blob, date, time, datetime for all rows)\n"
                 "@upper need 1 args: @upper()" + at3 + "@upper takes 1 to upper-case the column names or 2 to "
                 "lower-case them\n"
                 "@null need 1 args: @null()" + at3 + "@null takes 1 for NULL as nil or 0 for NULL as the zero "
                 "value of its column\n"
                 "@unicode need 1 args: @unicode()" + at3 + "@unicode takes 1 for text as wide strings or 0 for "
                 "narrow ones\n"
                 "@encoding need at least one args: @encoding()" + at3 + encoding + "\n"
                 "@encoding first arg should be string: @encoding(1)" + at3 + encoding + "; it was given an integer\n"
                 "@encoding second arg should be string: @encoding(\"UTF-8\", 2)" + at3 + encoding +
                 "; it was given an integer\n"
                 "@ @datefield eval error: @datefield()" + at3 + "@datefield takes the names of the record fields "
                 "that hold dates, as in @datefield(\"born\")\n"
                 "-> named param should start with :\n"
                 "-> unknown direction 'sideways': write in, out or io\n"
                 "1\n"
                 "0\n");
}

// A fault of one annotation keeps its fixed text first (callers match it),
// then shows the annotation as written, where it stands in the call
// (counting the session as argument 1, the SQL text as 2) and what it
// expects.
TEST_F(ExecBinder, AnnotationFaultsSayWhatWasWrittenWhereAndWhatIsExpected) {
    // One case: the text after the SQL in the call, and the single line it must print.
    struct Case {
        const char* args;  // after the SQL text
        std::string message;
    };
    const std::string at3 = " (argument 3 of the call, counting the session as 1): ";
    // "1, @i32(\"5\")" puts the annotation at argument 4.
    const std::string at4 = " (argument 4 of the call, counting the session as 1): ";
    const std::string types = " The types are i8, i16, i32, i64, u8, u16, u32, u64, f32, f64, str, wstr, blob, date, "
                              "time and datetime; in, out and io are written after =>";
    const std::string encoding = "@encoding takes the character set to convert text to, or the sets to convert from "
                                 "and to, as in @encoding(\"GBK\") or @encoding(\"UTF-8\", \"GBK\")";
    // The misspelt @limt is asked "did you mean @limit?", while @int gets no suggestion.
    const Case cases[] = {
        {"@limt(3)", "@ should has type: @limt(3)" + at3 + "\"limt\" is no type name; did you mean @limit?" + types},
        {"@int(5)", "@ should has type: @int(5)" + at3 + "\"int\" is no type name." + types},
        {"1, @i32(\"5\")",
         "@ i32 type index 6 error: @i32(\"5\")" + at4 + "@i32 takes an integer; it was given a string"},
        {"@i64(5)", "@ i64 type index 1 error: @i64(5)" + at3 +
                        "@i64 takes a 64-bit integer, which an integer literal is not; hold the value in a variable "
                        "(local n = 5) and annotate the variable; it was given an integer"},
        {"@f64(2)", "@ f64 type index 1 error: @f64(2)" + at3 +
                        "@f64 takes a real, written with a point (5.0); it was given an integer"},
        {"@i8(s)", "@ i8 type 2 error: @i8(<variable>)" + at3 + "@i8 takes a number; the variable holds a string"},
        {"@wstr(n) => \":k\"",
         "@ wstr type 0 error: @wstr(<variable>) => \":k\"" + at3 +
             "@wstr takes a string or a wide string; the variable holds an integer"},
        {"@time(1)", "@datetime should be datetime type: @time(1)" + at3 +
                         "@time takes a day fraction as a real (0.5 is noon) or a time text such as \"12:30:00\"; it "
                         "was given an integer"},
        {"@date(L\"x\")", "@date should be date type: @date(L\"x\")" + at3 +
                              "@date takes a host date number (days since 1899-12-30) or a date text such as "
                              "\"2024-02-29\"; it was given a wide string"},
        {"@i32()", "@ @i32 eval error: @i32()" + at3 +
                       "@i32 binds the value in its brackets, as in @i32(5); it was given none"},
        {"@limitlower()",
         "@limit need 1 args: @limitlower()" + at3 + "@limitlower takes the number of rows, as in @limitlower(10)"},
        {"@range(5)", "@range need 2 args: @range(5)" + at3 +
                          "@range takes the least and the most rows to read, as in @range(1, 10); it was given one "
                          "value"},
        {"@@i32(1)", "@@ arg need Var: @@i32(1)" + at3 +
                         "@@i32 takes the variable that receives the column, as in @@i32(v)"},
        {"@encoding({1})", "@encoding first arg should be string: @encoding({1})" + at3 + encoding +
                               "; it was given a table"},
        {"@datefield()", "@ @datefield eval error: @datefield()" + at3 +
                             "@datefield takes the names of the record fields that hold dates, as in "
                             "@datefield(\"born\")"},
        {"t, 1", "param 0 must be 1D array: the table (argument 3 of the call, counting the session as 1) has keys "
                 "other than 0, 1, 2 ... or holds tables; pass a list such as {1, 2, 3}, or a table of records as "
                 "the only argument after the SQL text"},
    };
    // The prelude declares s, t and n, which the cases @i8(s), "t, 1" and @wstr(n) use.
    std::string body = "fresh()\nlocal s = \"x\"\nlocal t = {a = 1}\nlocal n = 5\n";
    std::string expected;
    for (const Case& c : cases) {
        // Every case shares the one-marker SELECT, so only the annotations differ.
        body += std::string("print(fails(dbi_exec(db, \"SELECT k FROM dbi_bx WHERE k = ?\", ") + c.args + ")))\n";
        expected += c.message + "\n";
    }
    expectPrints(body, expected);
}

TEST_F(ExecBinder, OutputDirectionsNeedAConnectorThatReturnsThem) {
    if (backend().isOdbc() && !(backend().name == "odbc_sqlite")) GTEST_SKIP() << "this driver returns output parameters";
    // isOdbc is checked first, so odbc_sqlite is named ODBC in the message.
    const std::string name = backend().isOdbc() ? "ODBC" : isSqlite() ? "SQLite" : isMysql() ? "MySQL" : "PostgreSQL";
    // Positional @x => io and named ":k, out" are refused alike, both as argument 0; the message
    // shows a bare @ for the unannotated variable and @i32 for the typed one.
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
    // The procedure sets its INOUT parameter to NULL, so both x and y become nil.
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
    // Trace: x 5 becomes 10, y 7 becomes 14, and none gives COALESCE(NULL * 2, 100) = 100.
    // dbi_bo(3) returns "xxx" and 3 / 4.0 = 0.75; the named call passes y, now 14, so b has 14 x
    // and c is 3.5.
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
    // On MySQL a procedure returns several sets; on PostgreSQL one text holds three SELECTs.
    const std::string setup = isMysql() ? R"zs(
dbi_exec(db, "DROP PROCEDURE IF EXISTS dbi_ms")
ok(dbi_exec(db, "CREATE PROCEDURE dbi_ms() BEGIN SELECT 1 AS a; SELECT 2 AS b; SELECT 3 AS c; END"))
local sql = "CALL dbi_ms()"
)zs"
                                        : R"zs(
local sql = "SELECT 1 AS a; SELECT 2 AS b; SELECT 3 AS c"
)zs";
    // With @result(first), the first set goes to first and the payload holds the other two;
    // without it, the payload holds all three in order.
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
