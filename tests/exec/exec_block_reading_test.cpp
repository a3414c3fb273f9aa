// ODBC queries read in blocks of rows reach scripts as the data layer's
// reading delivers them: the same text run with a limit it never reaches
// (which keeps the data layer's reading) must give the same rows, column
// descriptions (@meta) and variables (@@), on every backend.
#include <sstream>
#include <string>
#include <vector>

#include "script_fixture.h"

namespace dbi::test {
namespace {

using BlockReading = ScriptTest;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each case prints twice: read as it runs, then with a limit it does not
// reach; every pair of lines must agree.
TEST_F(BlockReading, DeliversAsTheDataLayerDoes) {
    const Run run = script(R"zs(
fresh()
ok(dbi_exec(db, "INSERT INTO dbi_bx VALUES (1, 'été', 0.5, 5000000000, '2024-02-03', '2024-02-03 04:05:06.789'), " ..
   "(2, '', NULL, NULL, NULL, NULL), (NULL, NULL, 1e300, -1, '1999-12-31', NULL), " ..
   "(4, '0123456789012345678901234567890123456789', -0.25, 0, NULL, '2000-01-01 00:00:00')"))
local cases = {
  "SELECT k, s, r, u, d, t FROM dbi_bx ORDER BY u",
  "SELECT k AS \"Clé\", s FROM dbi_bx WHERE k > 100",
  "SELECT t, d FROM dbi_bx WHERE u = 0",
}
for i = 0, #cases - 1 do
  local m1 local m2
  print(dbi_exec(db, cases[i], @meta(m1)))
  print(dbi_exec(db, cases[i], @meta(m2), @limit(1000)))
  print(m1)
  print(m2)
end
local q = "SELECT u, s FROM dbi_bx WHERE k = ?"
local a1 local b1 local a2 local b2
print(dbi_exec(db, q, 1, @@i64(a1), @@str(b1)))
print(dbi_exec(db, q, 1, @@i64(a2), @@str(b2), @limit(1000)))
print(a1, b1)
print(a2, b2)
local v1 local v2
print(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k IS NOT NULL ORDER BY k", @@i32vec(v1)))
print(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k IS NOT NULL ORDER BY k", @@i32vec(v2), @limit(1000)))
print(v1)
print(v2)
)zs");
    ASSERT_EQ(run.rc, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 20u) << run.out;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        EXPECT_EQ(lines[i], lines[i + 1]) << "line " << i;
        // The SQLite driver's record sets refuse the REAL and date columns.
        if (backend().name != "odbc_sqlite") EXPECT_EQ(lines[i].find("nil"), std::string::npos) << lines[i];
    }
}

}  // namespace
}  // namespace dbi::test
