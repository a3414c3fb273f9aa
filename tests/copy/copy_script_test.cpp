// dbi_copy from scripts: data shapes, the checks made before anything is
// written, the value rules, merge, table creation and the failure promise.
// Each script runs on a fresh dbi_bx (k INT, s VARCHAR(40), r DOUBLE
// PRECISION, u BIGINT, d DATE, t <timestamp>).
#include <string>

#include "dbi_ini.h"
#include "script_fixture.h"

namespace dbi::test {
namespace {

// Adds to ScriptTest only the way a REAL column is selected, so that scripts comparing reals give
// the same output on every backend and driver.
class CopyFromScripts : public ScriptTest {
protected:
    // A REAL column as a SELECT can read it: the SQLite ODBC driver's reals
    // are refused (15 digits), its text of them is exact.
    std::string real(const std::string& column) const {
        // Only the ODBC path to SQLite casts. For column r the SELECT reads either "CAST(r AS
        // TEXT) AS r" or plain "r", and the alias keeps the key r in the result rows either way.
        return isSqlite() && backend().isOdbc() ? "CAST(" + column + " AS TEXT) AS " + column : column;
    }
};

// Script helper prepended to most tests: rows(sql) runs a query and joins each row's k and s as
// "k:s " in result order, stopping at the first missing index. An empty result gives "", and a
// NULL column prints as nil, so rows (1,'a') and (2,NULL) give "1:a 2:nil ".
const char* kRows = R"zs(
function rows(sql)
  local r = ok(dbi_exec(db, sql))
  local out = ""
  local i = 0
  while r[i] ~= nil do
    out = out .. tostring(r[i].k) .. ":" .. tostring(r[i].s) .. " "
    i = i + 1
  end
  return out
end
)zs";

// The row-wise copy names columns in each row, and the column-wise copy maps each column to a
// list. As K and {Value = ...} show, a column-wise name may differ in case from the table's, and a
// list may be wrapped in a Value field.
TEST_F(CopyFromScripts, RowWiseAndColumnWiseWriteEveryRow) {
    // Each dbi_copy prints the number of rows it wrote: 3, 3, and 0 for empty data, around the six
    // rows that rows() lists in key order.
    expectPrints(std::string(kRows) + R"zs(
fresh()
print(ok(dbi_copy(db, "dbi_bx", {{k = 1, s = "a"}, {k = 2, s = "b"}, {k = 3, s = "c"}})))
print(ok(dbi_copy(db, "dbi_bx", {K = {4, 5, 6}, s = {Value = {"d", "e", "f"}}})))
print(rows("SELECT k, s FROM dbi_bx ORDER BY k"))
print(ok(dbi_copy(db, "dbi_bx", {})))
)zs",
                 "3\n3\n1:a 2:b 3:c 4:d 5:e 6:f \n0\n");
}

// Every call below is refused while the data is checked, so the final rows() prints an empty line:
// not even the valid first row {k = 1} of the first call reached dbi_bx.
TEST_F(CopyFromScripts, MalformedDataIsRefusedBeforeAnythingIsWritten) {
    // The first call is printed without fails() to show the raw result, -1 and the message. A
    // sparse list and a plain number for k get the same message. K and k in one row count as one
    // column named twice. A table name with anything beyond one or two dot-separated runs of
    // letters, digits and _ is refused. A missing table is refused even for empty data.
    expectPrints(std::string(kRows) + R"zs(
fresh()
local r = dbi_copy(db, "dbi_bx", {{k = 1}, "x"})
print(r[0], r[1])
print(fails(dbi_copy(db, "dbi_bx", {k = {1, 2, 3}, s = {"a", "b"}})))
print(fails(dbi_copy(db, "dbi_bx", {k = {[1] = 5}})))
print(fails(dbi_copy(db, "dbi_bx", {k = 7})))
print(fails(dbi_copy(db, "dbi_bx", {{k = 1}, {k = 2, nope = 3}})))
print(fails(dbi_copy(db, "dbi_bx; DROP TABLE dbi_bx", {{k = 1}})))
print(fails(dbi_copy(db, "a.b.c", {{k = 1}})))
print(fails(dbi_copy(db, "dbi_missing", {})))
print(fails(dbi_copy(db, "dbi_bx", {{k = 1, K = 2}})))
print(rows("SELECT k, s FROM dbi_bx ORDER BY k"))
)zs",
                 "-1\trow 1 of the data is a string, not a table of column values; nothing was written\n"
                 "column s holds 2 values and column k holds 3; every column must hold one value per row\n"
                 "param k vaule isn't array\n"
                 "param k vaule isn't array\n"
                 "the data names column nope, which table dbi_bx does not have; nothing was written\n"
                 "the table name dbi_bx; DROP TABLE dbi_bx is not a table or schema.table of letters, digits and "
                 "_; name the table plainly\n"
                 "the table name a.b.c is not a table or schema.table of letters, digits and _; name the table "
                 "plainly\n"
                 "table dbi_missing does not exist; create it first or copy with @create_table(1)\n"
                 "the data names column k twice (K and k); nothing was written\n"
                 "\n");
}

// A later row may bring a column the first row lacks (s in row 2), and missing keys and nil list
// entries arrive as NULL.
TEST_F(CopyFromScripts, KeysOfLaterRowsAndNilsAreKept) {
    // Ordering by COALESCE(s, '') then COALESCE(k, 0) lists the three rows with NULL s first by k
    // (1, 4, 6), then 'later', 'nok' and 'x'.
    expectPrints(std::string(kRows) + R"zs(
fresh()
print(ok(dbi_copy(db, "dbi_bx", {{k = 1}, {k = 2, s = "later"}, {s = "nok"}})))
print(ok(dbi_copy(db, "dbi_bx", {k = {4, nil, 6}, s = {nil, "x", nil}})))
print(rows("SELECT k, s FROM dbi_bx ORDER BY COALESCE(s, ''), COALESCE(k, 0)"))
)zs",
                 "3\n3\n1:nil 4:nil 6:nil 2:later nil:nok nil:x \n");
}

// A numeric string or an integral real fills the INT k, and 5000000000 needs the BIGINT u. An
// 8-digit integer such as 20240131 reads as a yyyymmdd date, while 45000 reads as a day count
// giving 2023-03-15, as the expected lines show.
TEST_F(CopyFromScripts, ValuesFollowTheColumnsTypes) {
    // The number after "mismatch" is the target column's type code, and k's code differs on
    // SQLite, so the expected refusals take it from intCode.
    const std::string intCode = isSqlite() ? "7" : "5";
    // MySQL's CAST accepts CHAR but not VARCHAR, so each dialect gets a cast it accepts to read
    // the date as text.
    const std::string dateText = isMysql() ? "CAST(d AS CHAR)" : "CAST(d AS VARCHAR(20))";
    // Rows print in k order 3, 4, 12. The integer 1 given for r reads back as 1.0, and columns a
    // row leaves out read back as nil. Each refusal message starts with the field name.
    expectPrints(R"zs(
fresh()
print(ok(dbi_copy(db, "dbi_bx", {{k = "12", r = "2.5", u = 5000000000, d = 20240131, t = 45000.5},
                                 {k = 3.0, r = 1, d = 45000, t = "2024-02-29 10:11:12"},
                                 {k = 4, d = "2024-03-01"}})))
local r = ok(dbi_exec(db, "SELECT k, )zs" + real("r") + ", u, " + dateText + R"zs( AS d FROM dbi_bx ORDER BY k"))
for i = 0, 2 do print(r[i].k, r[i].r, r[i].u, r[i].d) end
print(fails(dbi_copy(db, "dbi_bx", {{k = "abc"}})))
print(fails(dbi_copy(db, "dbi_bx", {{k = 1.5}})))
print(fails(dbi_copy(db, "dbi_bx", {{k = {1}}})))
print(fails(dbi_copy(db, "dbi_bx", {{d = 20241301}})))
print(fails(dbi_copy(db, "dbi_bx", {{d = "someday"}})))
)zs",
                 "3\n"
                 "3\t1.0\tnil\t2023-03-15\n"
                 "4\tnil\tnil\t2024-03-01\n"
                 "12\t2.5\t5000000000\t2024-01-31\n"
                 "Field:k type:2 mismatch " + intCode + "!\n"
                 "Field:k type:1 mismatch " + intCode + "!\n"
                 "Field:k type:5 mismatch " + intCode + "!\n"
                 "Field:d type:0 mismatch 15!\n"
                 "Field:d type:2 mismatch 15!\n");
}

// With @merge(1), a row whose primary key exists updates only the columns it names. k=1 keeps n=1
// and takes s='A', k=2 keeps s='b' and takes n=5, and the new k=3 gets the DEFAULT 7 rather than
// NULL because its n = nil names no value.
TEST_F(CopyFromScripts, MergeUpdatesOnlyTheColumnsARowNames) {
    // The merge prints 3, one for every row of the data, updated or inserted. Merging into dbi_bx
    // is refused because it has no primary key.
    expectPrints(std::string(kRows) + R"zs(
fresh()
dbi_exec(db, "DROP TABLE IF EXISTS dbi_cm")
ok(dbi_exec(db, "CREATE TABLE dbi_cm (k INT PRIMARY KEY, s VARCHAR(20), n INT NOT NULL DEFAULT 7)"))
print(ok(dbi_copy(db, "dbi_cm", {{k = 1, s = "a", n = 1}, {k = 2, s = "b"}})))
print(ok(dbi_copy(db, "dbi_cm", {{k = 1, s = "A"}, {k = 2, n = 5}, {k = 3, n = nil}}, @merge(1))))
local r = ok(dbi_exec(db, "SELECT k, s, n FROM dbi_cm ORDER BY k"))
for i = 0, 2 do print(r[i].k, r[i].s, r[i].n) end
print(fails(dbi_copy(db, "dbi_bx", {{k = 1}}, @merge(1))))
dbi_exec(db, "DROP TABLE dbi_cm")
)zs",
                 "2\n3\n1\tA\t1\n2\tb\t5\n3\tnil\t7\n"
                 "@merge needs the primary key of table dbi_bx, and it has none\n");
}

// Under autocommit the third row fails on the duplicate key 1, and the two rows before it stay,
// giving a count of 2; row k=4 is never written. Inside dbi_trans_begin the rollback also removes
// the first row of the failed copy, giving 0.
TEST_F(CopyFromScripts, RowsBeforeAFailingRowStayWrittenUnderAutoCommit) {
    // Each comparison prints 1 for true, as the expected output reads.
    expectPrints(std::string(kRows) + R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_cm")
ok(dbi_exec(db, "CREATE TABLE dbi_cm (k INT PRIMARY KEY, s VARCHAR(20))"))
local r = dbi_copy(db, "dbi_cm", {{k = 1}, {k = 2}, {k = 1}, {k = 4}})
print(r[0] ~= 0)
local n = ok(dbi_exec(db, "SELECT COUNT(*) AS n FROM dbi_cm"))
print(n[0].n)
dbi_exec(db, "DELETE FROM dbi_cm")
ok(dbi_trans_begin(db))
r = dbi_copy(db, "dbi_cm", {{k = 1}, {k = 1}})
print(r[0] ~= 0)
dbi_rollback(db)
n = ok(dbi_exec(db, "SELECT COUNT(*) AS n FROM dbi_cm"))
print(n[0].n)
dbi_exec(db, "DROP TABLE dbi_cm")
)zs",
                 "1\n2\n1\n0\n");
}

// Copies join the script's open transaction, so the rollback removes both copied rows and the
// plain INSERT run between them, and rows() prints an empty line.
TEST_F(CopyFromScripts, TheScriptsRollbackUndoesACopyAndWhatCameBefore) {
    expectPrints(std::string(kRows) + R"zs(
fresh()
ok(dbi_trans_begin(db))
print(ok(dbi_copy(db, "dbi_bx", {{k = 1, s = "a"}})))
ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s) VALUES (2, 'b')"))
print(ok(dbi_copy(db, "dbi_bx", {{k = 3, s = "c"}})))
dbi_rollback(db)
print(rows("SELECT k, s FROM dbi_bx ORDER BY k"))
)zs",
                 "1\n1\n\n");
}

// With @create_table(1), a missing table gets a column for each key its rows name, typed to hold
// all their values: k must hold 5000000000, and r must hold both 1 and 2.5 (1 reads back as 1.0).
// The second call finds dbi_cc present and copies a row without s.
TEST_F(CopyFromScripts, CreatesAMissingTableWithTypesFromAllValues) {
    expectPrints(std::string(kRows) + R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_cc")
print(ok(dbi_copy(db, "dbi_cc", {{k = 1, s = "a", r = 1}, {k = 5000000000, s = "bb", r = 2.5, w = nil}},
                  @create_table(1))))
print(ok(dbi_copy(db, "dbi_cc", {{k = 3, r = 0.25}}, @create_table(1))))
local r = ok(dbi_exec(db, "SELECT k, s, )zs" + real("r") + R"zs( FROM dbi_cc ORDER BY k"))
for i = 0, 2 do print(r[i].k, r[i].s, r[i].r) end
dbi_exec(db, "DROP TABLE dbi_cc")
)zs",
                 "2\n1\n1\ta\t1.0\n3\tnil\t0.25\n5000000000\tbb\t2.5\n");
}

// Text is measured in characters and bytes in bytes, so multi-byte UTF-8, a wide string, embedded
// zero bytes and the empty string each show whether the value arrived whole. An empty s or b gives
// 0, not NULL.
TEST_F(CopyFromScripts, TextsAndBytesArriveWhole) {
    // PostgreSQL has no BLOB type; BYTEA is its binary column type.
    const std::string blob = backend().dialect == "postgresql" ? "BYTEA" : "BLOB";
    // SQLite has no char_length, and its length counts characters of text; elsewhere char_length
    // does, because MySQL's length counts bytes.
    const std::string chars = isSqlite() ? "length(s)" : "char_length(s)";
    // PostgreSQL measures bytea with octet_length, while length on a blob already counts bytes on
    // the other two dialects.
    const std::string bytes = backend().dialect == "postgresql" ? "octet_length(b)" : "length(b)";
    // Longer than the 255 characters drivers report for their text type.
    const std::string longText(300, 'x');
    // Row 4's 300 characters check that a long text is not cut at a reported column size. Rows
    // whose b is absent or nil read back nil for m.
    expectPrints(R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_ct")
ok(dbi_exec(db, "CREATE TABLE dbi_ct (k INT, s TEXT, b )zs" + blob + R"zs()"))
print(ok(dbi_copy(db, "dbi_ct", {{k = 1, s = "中文 é", b = B"\x00\x01\xff"}, {k = 2, s = "", b = B""},
                                 {k = 3, s = L"wide ü"}, {k = 4, s = ")zs" + longText + R"zs("}})))
print(ok(dbi_copy(db, "dbi_ct", {k = {5, 6, 7}, s = {"中", nil, "z"}, b = {B"\x02\x03\x04\x05", nil, B"\x06"}})))
local r = ok(dbi_exec(db, "SELECT k, )zs" + chars + R"zs( AS n, )zs" + bytes + R"zs( AS m FROM dbi_ct ORDER BY k"))
for i = 0, 6 do print(r[i].k, r[i].n, r[i].m) end
r = ok(dbi_exec(db, "SELECT s FROM dbi_ct WHERE k IN (1, 3, 5) ORDER BY k"))
print(r[0].s, r[1].s, r[2].s)
dbi_exec(db, "DROP TABLE dbi_ct")
)zs",
                 "4\n3\n1\t4\t3\n2\t0\t0\n3\t6\tnil\n4\t300\tnil\n5\t1\t4\n6\tnil\tnil\n7\t1\t1\n"
                 "中文 é\twide ü\t中\n");
}

// Characters a bulk path escapes (COPY's text form: backslash, tab, newline,
// carriage return, and \N, which means NULL there) and reals of every
// size arrive as they were.
TEST_F(CopyFromScripts, EscapedCharactersAndRealsArriveExact) {
    // The SQLite ODBC driver's reals are refused; its texts of them are not numbers.
    const bool reals = !(isSqlite() && backend().isOdbc());
    // Comparisons run inside the script, so each printed "1 1" means the text and the real read
    // back equal to what was sent. Where reals cannot be compared, the second value is the
    // constant 1.
    expectPrints(R"zs(
fresh()
local s = {"a\tb", "line\nnext\r", "back\\slash \\N", "\\"}
local x = {1e20, 1e-7, 1 / 3, -2.5e-300}
print(ok(dbi_copy(db, "dbi_bx", {k = {0, 1, 2, 3}, s = s, r = x})))
local r = ok(dbi_exec(db, "SELECT k, s, )zs" + real("r") + R"zs( FROM dbi_bx ORDER BY k"))
for i = 0, 3 do print(r[i].s == s[i], )zs" + std::string(reals ? "r[i].r == x[i]" : "1") + R"zs() end
)zs",
                 "4\n1\t1\n1\t1\n1\t1\n1\t1\n");
}

// ODBC sessions take SQL text in the encoding dbi.ini configures for it: so
// the table's and the columns' names, and messages leave in the host's code
// page (GB18030) as every ODBC message does.
TEST_F(CopyFromScripts, OdbcNamesComeInTheConfiguredEncoding) {
    // Only ODBC sessions convert SQL text to a configured encoding, so other connectors skip this
    // test.
    if (!backend().isOdbc()) GTEST_SKIP() << "ODBC sessions only";
    // Defines a session name for the backend's URL and sets GBK as the default ODBC SQL encoding;
    // the script opens that name with dbi_session.
    DbiIni::Write("[db:dbi_copy_gbk]\nurl=" + backend().url + "\n[default]\nodbc_sql_encoding=GBK\n");
    // The destructor writes UTF-8 back when the test ends, also when an assertion leaves it early,
    // so later tests run with that encoding.
    struct Restore {
        ~Restore() { DbiIni::Write("[default]\nodbc_sql_encoding=UTF-8\n"); }
    } restore;
    // 名 is C3 FB in GBK, 字 D7 D6, 表 B1 ED.
    expectPrints(R"zs(
local g = ok(dbi_session("dbi_copy_gbk"))
dbi_exec(g, "DROP TABLE IF EXISTS dbi_cg")
ok(dbi_exec(g, "CREATE TABLE dbi_cg (k INT, \xC3\xFB VARCHAR(10))"))
print(ok(dbi_copy(g, "dbi_cg", {{k = 1, ["\xC3\xFB"] = "a"}})))
print(fails(dbi_copy(g, "dbi_cg", {{k = 2, ["\xD7\xD6"] = "b"}})))
print(fails(dbi_copy(g, "dbi_\xB1\xED", {{k = 3}})))
local r = ok(dbi_exec(g, "SELECT k, \xC3\xFB AS v FROM dbi_cg"))
print(r[0].k, r[0].v, r[1])
dbi_exec(g, "DROP TABLE dbi_cg")
dbi_close(g)
)zs",
                 // print shows the GB18030 bytes escaped, as it does every byte that is not UTF-8.
                 "1\nthe data names column \\xD7\\xD6, which table dbi_cg does not have; nothing was written\n"
                 "table dbi_\\xB1\\xED does not exist; create it first or copy with @create_table(1)\n"
                 "1\ta\tnil\n");
}

}  // namespace
}  // namespace dbi::test
