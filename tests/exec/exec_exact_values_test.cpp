// dbi_exec binds every value exactly as the script holds it, or refuses the
// call naming the argument and the value: nothing clamped, wrapped, cut at
// a NUL, moved to another date or turned into NULL.  Each case runs on
// every backend; where a database cannot store a value the expected refusal
// differs by backend.
#include <string>

#include "script_fixture.h"

namespace dbi::test {
namespace {

using ExactValues = ScriptTest;

// Picks the binary column type for the dialect under test: BYTEA on PostgreSQL, LONGBLOB on MySQL,
// and BLOB for every other dialect, so the E1 table can be created on each backend.
std::string BlobType(const std::string& dialect) {
    if (dialect == "postgresql") return "BYTEA";
    if (dialect == "mysql") return "LONGBLOB";
    return "BLOB";
}

// E1: an empty byte string is stored empty, alone, typed, in a list and
// beside a list.
TEST_F(ExactValues, EmptyBinaryValuesAreStoredEmptyNotNull) {
    // Expected prints, in order: one row each for the plain, @blob and @none empty values; 3 for
    // the list of three rows; 2 for the list {7, 8} beside the single B"", which is repeated for
    // each row; only k = 6 is NULL (the nil element); and the 7 other rows hold empty, non-NULL
    // bytes.
    expectPrints(R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_eb")
ok(dbi_exec(db, "CREATE TABLE dbi_eb (k INT, b )zs" + BlobType(backend().dialect) + R"zs()"))
local e = ""
local none = B""
print(ok(dbi_exec(db, "INSERT INTO dbi_eb (k, b) VALUES (?, ?)", 1, B"")))
print(ok(dbi_exec(db, "INSERT INTO dbi_eb (k, b) VALUES (?, ?)", 2, @blob(e))))
print(ok(dbi_exec(db, "INSERT INTO dbi_eb (k, b) VALUES (?, ?)", 3, @none)))
print(ok(dbi_exec(db, "INSERT INTO dbi_eb (k, b) VALUES (?, ?)", {4, 5, 6}, {B"x", B"", nil})))
print(ok(dbi_exec(db, "INSERT INTO dbi_eb (k, b) VALUES (?, ?)", {7, 8}, B"")))
print(ok(dbi_exec(db, "SELECT k FROM dbi_eb WHERE b IS NULL ORDER BY k")))
print(#ok(dbi_exec(db, "SELECT k FROM dbi_eb WHERE b IS NOT NULL")))
dbi_exec(db, "DROP TABLE dbi_eb")
)zs",
                 "1\n1\n1\n3\n2\n{{k = 6}}\n7\n");
}

// E2: PostgreSQL keeps a text only up to a NUL; there a text holding one is
// refused naming the argument, elsewhere it is stored whole.
TEST_F(ExactValues, TextWithANulIsStoredWholeOrRefused) {
    // Only PostgreSQL is expected to refuse a text holding a NUL; every other backend stores all
    // six cases whole.
    const bool cuts = isPostgres();
    // Cases are indexed from 0, so cases[i] names case i; r[1] is printed whether the call
    // succeeds or fails: the affected-row count on success, the refusal text on failure. The named
    // case reports argument 1 because @t => ":s" is the second value bound, counting from 0.
    const std::string body = R"zs(
fresh()
local t = "before\0after"
local w = L"before\0after"
local cases = {"plain", "str", "named", "list", "wide", "wide plain"}
for i = 0, #cases - 1 do
  local r
  if i == 0 then r = dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", i, t) end
  if i == 1 then r = dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", i, @str(t)) end
  if i == 2 then r = dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (:k, :s)", @i => ":k", @t => ":s") end
  if i == 3 then r = dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", {i, 10}, {"fine", t}) end
  if i == 4 then r = dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", i, @wstr(t)) end
  if i == 5 then r = dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", i, w) end
  print(cases[i] .. ": " .. r[1])
end
print(#ok(dbi_exec(db, "SELECT k FROM dbi_bx")))
)zs";
    // Shared tail of every PostgreSQL refusal; offset 6 because "before" takes bytes 0 to 5 and
    // the NUL is byte 6.
    const std::string refused =
        ": the text holds a NUL character at offset 6, which this database cannot store in text (it would keep "
        "only what comes before); remove it, or bind the bytes as @blob\n";
    // On PostgreSQL the list is refused as a whole, naming row 2 (the second row, holding t), so
    // even its "fine" row is not stored and the final count is 0. Elsewhere the count is 1 + 1 + 1
    // + 2 + 1 + 1 = 7.
    expectPrints(body, cuts ? "plain: argument 1" + refused + "str: argument 1" + refused + "named: argument 1" +
                                  refused + "list: argument 1 (row 2)" + refused + "wide: argument 1" + refused +
                                  "wide plain: argument 1" + refused + "0\n"
                            : "plain: 1\nstr: 1\nnamed: 1\nlist: 2\nwide: 1\nwide plain: 1\n7\n");
}

// E3: dates bind exactly or are refused naming the argument and the value.
TEST_F(ExactValues, DatesBindExactlyOrAreRefused) {
    // Every refusal names the argument counted from 0 among the bound values: the @date texts are
    // argument 1, beside k; the lone @time value is argument 0. -693594 lies one below the lowest
    // date number; in the list only 3000000 (element 1) is out of range, and the whole list is
    // refused, so the count printed after the refusals is 0. For the accepted values, 36672789 ms
    // is 10 h 11 min 12.789 s, and 45352 is the date number of 2024-03-01, so rows 1 and 3 must
    // match. Row 2, with its +08:00 offset, is expected equal as well, and row 4 drops the .789.
    expectPrints(R"zs(
fresh()
local bad = {"2024-00-10", "2024-01-00", "0000-01-10", "2023-02-29", "2024-01-10 24:00:00", "10:11:12"}
for i = 0, #bad - 1 do
  local text = bad[i]
  print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k, d) VALUES (?, ?)", i, @date(text))))
end
print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k, t) VALUES (?, ?)", 1, @datetime(1e300))))
print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k, d) VALUES (?, ?)", 1, @date(-693594))))
local days = {45000, 3000000}
print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k, d) VALUES (?, ?)", {1, 2}, @date(days))))
local at = "10:11:12.789"
print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", @time(at))))
print(#ok(dbi_exec(db, "SELECT k FROM dbi_bx")))
local withMs = "2024-03-01 10:11:12.789"
local zoned = "2024-03-01T10:11:12.789+08:00"
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, t) VALUES (?, ?)", 1, @datetime(withMs))))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, t) VALUES (?, ?)", 2, @datetime(zoned))))
local number = 45352 + 36672789 / 86400000
local whole = 45352 + 36672000 / 86400000
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, t) VALUES (?, ?)", 3, @datetime(number))))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, t) VALUES (?, ?)", 4, @datetime(whole))))
local r = ok(dbi_exec(db, "SELECT t FROM dbi_bx ORDER BY k"))
if r[0].t == r[2].t and r[1].t == r[2].t then print("milliseconds kept") else print("milliseconds lost") end
if r[0].t ~= r[3].t then print("differs from whole seconds") else print("same as whole seconds") end
)zs",
                 "argument 1 (@date): the text \"2024-00-10\" is no date: month 0 is outside 1 to 12\n"
                 "argument 1 (@date): the text \"2024-01-00\" is no date: day 0 is outside 1 to 31 for 2024-01\n"
                 "argument 1 (@date): the text \"0000-01-10\" is no date: year 0 is outside 1 to 9999\n"
                 "argument 1 (@date): the text \"2023-02-29\" is no date: day 29 is outside 1 to 28 for 2023-02\n"
                 "argument 1 (@date): the text \"2024-01-10 24:00:00\" is no date: hour 24 is outside 0 to 23\n"
                 "argument 1 (@date): the text \"10:11:12\" is no date: it holds a time but no date\n"
                 "argument 1 (@datetime): the date number 1e+300 has no calendar date: date numbers run from "
                 "-693593 (0001-01-01) to 2958465.99999999 (9999-12-31 23:59:59.999)\n"
                 "argument 1 (@date): the date number -693594 has no calendar date: date numbers run from -693593 "
                 "(0001-01-01) to 2958465.99999999 (9999-12-31 23:59:59.999)\n"
                 "argument 1, element 1: the date number 3000000 has no calendar date: date numbers run from "
                 "-693593 (0001-01-01) to 2958465.99999999 (9999-12-31 23:59:59.999)\n"
                 "argument 0 (@time): 10:11:12.789 has a fraction of a second, which a time cannot hold; bind it "
                 "with @datetime, or round it to whole seconds\n"
                 "0\n1\n1\n1\n1\nmilliseconds kept\ndiffers from whole seconds\n");
}

// E4: an untyped list takes the narrowest type that holds every element
// (one-dimensional, two-dimensional and records alike); a typed list
// refuses an element its type cannot hold.
TEST_F(ExactValues, ListsTakeATypeThatHoldsEveryElement) {
    // Expected counts: 3, then 2 for each of the five pairs. The integer list needs 64 bits for
    // plus and minus 5000000000; {1, 2.5} becomes reals, so r = 1 matches k = 4. In the
    // two-dimensional {{12, 6000000000}, {13, 0.25}}, column 1 is typed as a whole, which stores
    // 6000000000 as a real. 9007199254740993 is 2 to the 53rd plus 1, which no f64 holds exactly,
    // so a column that mixes it with 2.5 is refused. The typed @i16(1, 70000) reports "value 1"
    // where the lists report "element 1". The four refusals store nothing, leaving 13 rows.
    expectPrints(R"zs(
fresh()
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, u) VALUES (?, ?)", {1, 2, 3}, {1, 5000000000, -5000000000})))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, r) VALUES (?, ?)", {4, 5}, {1, 2.5})))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, u) VALUES (?, ?)", {{k = 6, u = 1}, {k = 7, u = 5000000000}})))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, r) VALUES (?, ?)", {{k = 8, r = 1}, {k = 9, r = 0.5}})))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, u) VALUES (?, ?)", {{10, 7}, {11, 6000000000}})))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, r) VALUES (?, ?)", {{12, 6000000000}, {13, 0.25}})))
print(ok(dbi_exec(db, "SELECT k, u FROM dbi_bx WHERE u IS NOT NULL ORDER BY k")))
print(ok(dbi_exec(db, "SELECT k FROM dbi_bx WHERE r = 1 ORDER BY k")))
print(ok(dbi_exec(db, "SELECT k FROM dbi_bx WHERE r = 2.5 OR r = 0.5 OR r = 0.25 OR r = 6000000000 ORDER BY k")))
local big = {1, 5000000000}
print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k, u) VALUES (?, ?)", {20, 21}, @i32(big))))
print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k, r) VALUES (?, ?)", {20, 21}, {2.5, 9007199254740993})))
print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k, u) VALUES (?, ?)", {{20, 2.5}, {21, 9007199254740993}})))
print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k, u) VALUES (?, ?)", {20, 21}, @i16(1, 70000))))
print(#ok(dbi_exec(db, "SELECT k FROM dbi_bx")))
)zs",
                 "3\n2\n2\n2\n2\n2\n"
                 "{{k = 1, u = 1}, {k = 2, u = 5000000000}, {k = 3, u = -5000000000}, {k = 6, u = 1}, "
                 "{k = 7, u = 5000000000}, {k = 10, u = 7}, {k = 11, u = 6000000000}}\n"
                 "{{k = 4}, {k = 8}}\n{{k = 5}, {k = 9}, {k = 12}, {k = 13}}\n"
                 "argument 1, element 1: the number 5000000000 does not fit i32 (-2147483648 to 2147483647); give "
                 "a value in that range, or another type\n"
                 "argument 1, element 1: the number 9007199254740993 cannot be held exactly as f64; bind it as i64 "
                 "or text\n"
                 "argument 0, column 1, element 1: the number 9007199254740993 cannot be held exactly as f64; bind "
                 "it as i64 or text\n"
                 "argument 1, value 1: the number 70000 does not fit i16 (-32768 to 32767); give a value in that "
                 "range, or another type\n"
                 "13\n");
}

// E5, E6: every argument of a typed list counts, and typed values are
// never clamped.
TEST_F(ExactValues, TypedValuesCountEveryArgumentAndAreNotClamped) {
    // With one marker, each argument of @i32(a, b, c) becomes a row, so each call inserts 3 rows,
    // and the typed values list 1, 2, 2, 3, 3, 10. Two typed calls of two values pair up into two
    // rows, 20 with 1 and 21 with 5000000000. Of the three refusals, only the real 1e19 also gets
    // "whole numbers only" in its range text.
    expectPrints(R"zs(
fresh()
local a = 1
local b = 2
local c = 3
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", @i32(a, b, c))))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", @i32(10, b, c))))
print(ok(dbi_exec(db, "SELECT k FROM dbi_bx ORDER BY k")))
local big = 5000000000
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, u) VALUES (?, ?)", @i32(20, 21), @i64(a, big))))
print(ok(dbi_exec(db, "SELECT k, u FROM dbi_bx WHERE k >= 20 ORDER BY k")))
local x = 1e19
local neg = -1
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = ?", @i32(x))))
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = ?", @u64(neg))))
local v = 300
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = ?", @i8(v))))
)zs",
                 "3\n3\n{{k = 1}, {k = 2}, {k = 2}, {k = 3}, {k = 3}, {k = 10}}\n"
                 "2\n{{k = 20, u = 1}, {k = 21, u = 5000000000}}\n"
                 "argument 0 (@i32): the number 1e+19 does not fit i32 (-2147483648 to 2147483647, whole numbers "
                 "only); give a value in that range, or another type\n"
                 "argument 0 (@u64): the number -1 does not fit u64 (0 to 18446744073709551615); give a value in "
                 "that range, or another type\n"
                 "argument 0 (@i8): the number 300 does not fit i8 (-128 to 127); give a value in that range, or "
                 "another type\n");
}

// 1e19 is exactly a double, since 5 to the 19th is below 2 to the 53rd; as u64 it is
// 10000000000000000000, above the i64 maximum 9223372036854775807 but within u64.
TEST_F(ExactValues, UnsignedSixtyFourBitRealsArriveExactly) {
    // Each backend gets a column that can hold the value where it can: MySQL's unsigned BIGINT and
    // a 20-digit NUMERIC on PostgreSQL. SQLite's INTEGER cannot, which is why SQLite expects a
    // refusal.
    const std::string column = isMysql() ? "BIGINT UNSIGNED" : isPostgres() ? "NUMERIC(20)" : "INTEGER";
    // r[0] is the call's status: on 0 the row is looked up by the exact literal and the count
    // printed; otherwise the refusal text in r[1] is printed.
    const std::string body = R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_bu")
ok(dbi_exec(db, "CREATE TABLE dbi_bu (u )zs" + column + R"zs()"))
local x = 1e19
local r = dbi_exec(db, "INSERT INTO dbi_bu (u) VALUES (?)", @u64(x))
if r[0] == 0 then
  print(#ok(dbi_exec(db, "SELECT 1 AS one FROM dbi_bu WHERE u = 10000000000000000000")))
else
  print(r[1])
end
dbi_exec(db, "DROP TABLE dbi_bu")
)zs";
    // SQLite must refuse rather than store the value wrapped or rounded; the other backends find
    // exactly one row equal to the literal.
    expectPrints(body, isSqlite() ? "argument 0: the unsigned value 10000000000000000000 is beyond SQLite's integers "
                                    "(at most 9223372036854775807) and would be stored wrapped or rounded; bind it "
                                    "as text or as a real number\n"
                                  : "1\n");
}

// E7: positional and named markers mixed: each value at its own marker.
TEST_F(ExactValues, MixedPositionalAndNamedMarkersEachTakeTheirOwnValue) {
    // Positional values go to the ? markers in order and named values to their own markers,
    // wherever either kind stands in the text: in the third insert, 8 reaches k, the only ?,
    // although :n comes first. Columns left unbound, such as u in row 5, are absent from the
    // expected rows.
    expectPrints(R"zs(
fresh()
local one = "named"
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (s, k) VALUES (:a, ?)", 5, @one => ":a")))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s, u) VALUES (?, :a, ?)", 6, 7, @one => ":a")))
local nine = 9
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (u, k, s) VALUES (:n, ?, :a)", 8, @one => ":a", @nine => ":n")))
print(ok(dbi_exec(db, "SELECT k, s, u FROM dbi_bx ORDER BY k")))
)zs",
                 "1\n1\n1\n{{k = 5, s = \"named\"}, {k = 6, s = \"named\", u = 7}, {k = 8, s = \"named\", u = 9}}\n");
}

// U1 (binding): text to be widened must be UTF-8.
TEST_F(ExactValues, TextThatIsNotUtf8IsNotWidened) {
    // Byte 0xFF never occurs in UTF-8, so widening fails at offset 1 in each form: single, as list
    // element 1, and as the second (named) argument. Nothing is stored, so the count is 0.
    expectPrints(R"zs(
fresh()
local bad = "a\xffb"
local list = {"fine", bad}
print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", 1, @wstr(bad))))
print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (?, ?)", {1, 2}, @wstr(list))))
print(fails(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (:k, :s)", @i32(1) => ":k", @wstr(bad) => ":s")))
print(#ok(dbi_exec(db, "SELECT k FROM dbi_bx")))
)zs",
                 "argument 1 (@wstr): the text is not UTF-8 (byte 0xFF at offset 1) and cannot be widened; pass it "
                 "as @str or @blob, or fix its encoding\n"
                 "argument 1, element 1: the text is not UTF-8 (byte 0xFF at offset 1) and cannot be widened; pass "
                 "it as @str or @blob, or fix its encoding\n"
                 "argument 1 (@wstr): the text is not UTF-8 (byte 0xFF at offset 1) and cannot be widened; pass it "
                 "as @str or @blob, or fix its encoding\n"
                 "0\n");
}

}  // namespace
}  // namespace dbi::test
