// Texts longer than the 255 bytes ODBC drivers give their character types,
// and binary values of differing lengths, bound from scripts singly, as
// lists (one array where the session binds in bulk) and beside NULLs, then
// read back whole by dbi_exec, on every backend.
#include <string>

#include "script_fixture.h"

namespace dbi::test {
namespace {

using ExecLongText = ScriptTest;

TEST_F(ExecLongText, LongTextsArriveWhole) {
    expectPrints(R"zs(
local long = "x"
for i = 1, 8 do long = long .. long end
local longer = long
for i = 1, 4 do longer = longer .. longer end
local euro = "€"
for i = 1, 11 do euro = euro .. euro end
dbi_exec(db, "DROP TABLE IF EXISTS dbi_long")
ok(dbi_exec(db, "CREATE TABLE dbi_long (k INT, s VARCHAR(6000))"))
print(ok(dbi_exec(db, "INSERT INTO dbi_long (k, s) VALUES (?, ?)", 1, long)))
print(ok(dbi_exec(db, "INSERT INTO dbi_long (k, s) VALUES (?, ?)", {2, 3, 4}, {"short", longer, ""})))
print(ok(dbi_exec(db, "INSERT INTO dbi_long (k, s) VALUES (?, ?)", {5, 6, 7}, {"before", nil, longer})))
print(ok(dbi_exec(db, "INSERT INTO dbi_long (k, s) VALUES (?, ?)", 8, euro)))
local r = ok(dbi_exec(db, "SELECT k, s FROM dbi_long ORDER BY k"))
print(#r)
print(r[0].s == long, r[1].s == "short", r[2].s == longer, r[3].s == "")
print(r[4].s == "before", r[5].s == nil, r[6].s == longer, r[7].s == euro)
dbi_exec(db, "DROP TABLE dbi_long")
)zs",
                 "1\n3\n3\n1\n8\n1\t1\t1\t1\n1\t1\t1\t1\n");
}

// Read back whole through the record set, bytes and length.
TEST_F(ExecLongText, BinaryListsOfDifferingLengthsArriveWhole) {
    const std::string blobType = isPostgres() ? "BYTEA" : "BLOB";
    expectPrints(R"zs(
local big = B")zs" + std::string(300, 'b') + R"zs("
local odd = B"\0\xFFt\0"
dbi_exec(db, "DROP TABLE IF EXISTS dbi_long")
ok(dbi_exec(db, "CREATE TABLE dbi_long (k INT, b )zs" + blobType + R"zs()"))
print(ok(dbi_exec(db, "INSERT INTO dbi_long (k, b) VALUES (?, ?)", {1, 2, 3}, {B"s", big, odd})))
local r = ok(dbi_exec(db, "SELECT k, b, length(b) AS n FROM dbi_long ORDER BY k"))
print(tostring(r[0].n), tostring(r[1].n), tostring(r[2].n))
print(r[0].b == B"s", r[1].b == big, r[2].b == odd)
dbi_exec(db, "DROP TABLE dbi_long")
)zs",
                 "3\n1\t300\t4\n1\t1\t1\n");
}

}  // namespace
}  // namespace dbi::test
