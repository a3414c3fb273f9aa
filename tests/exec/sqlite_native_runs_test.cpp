// A statement its connector runs natively delivers exactly what the data
// layer would: each case is a zorn script run twice by the runner, once as
// it is and once with native runs off (DBI_NATIVE_RUNS=0), and both runs
// must print the same, exit alike and leak nothing.  Values of every
// storage class, columns typed from their values, dates, @meta, @@
// targets, repeated column names, counts, errors, and tables changed under
// kept statements.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "backends.h"

namespace dbi::test {
namespace {

// What one runner process left behind. status stays -1 when popen fails or the process did not
// exit normally, for example when a signal killed it. Such a run can never match the clean 0 the
// test requires.
struct Printed {
    int status = -1;
    std::string out;
};

// The script's output (standard output and error) and the runner's exit
// status.
Printed RunZorn(const std::string& path, bool native) {
    // The command goes through the shell. The DBI_NATIVE_RUNS=0 prefix sets the variable for that
    // one process only. 2>&1 sends standard error into the same pipe, so error messages and leak
    // reports are compared along with the printed output, in the order they were written.
    const std::string command = std::string(native ? "" : "DBI_NATIVE_RUNS=0 ") + DBI_ZORN_PATH + " --plugin " +
                                DBI_PLUGIN_PATH + " --check-leaks " + path + " 2>&1";
    Printed printed;
    FILE* pipe = popen(command.c_str(), "r");
    // With no pipe, the run reports status -1 and empty output, which fails the status checks in
    // the test.
    if (pipe == nullptr) return printed;
    // The output is read in 4096-byte chunks until fread returns 0 at end of file. Each chunk is
    // appended by its byte count, so any NUL bytes the script prints are kept.
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) printed.out.append(buffer.data(), n);
    // pclose waits for the child and returns its wait status. A normal exit yields WEXITSTATUS, 0
    // to 255; a death by signal becomes -1.
    const int status = pclose(pipe);
    printed.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return printed;
}

// One parameter of the suite. name becomes the gtest case name once CaseName has turned it into
// one, and body is pasted after the prelude written by the test.
struct NativeCase {
    const char* name;
    const char* body;  // runs with `db` open; mk(columns) makes the table dbi_nr afresh
};

// Each prints every answer whole (status and result or message).
const NativeCase kCases[] = {
    {"integers beyond 32 bits in INT columns", R"zs(
mk("k INT, u BIGINT, s SMALLINT")
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?, ?)", {5000000000, -5000000000, 0, 7}, {2147483648, -9223372036854775807, 1, 8}, {3, 4, 5, 6}))
print(dbi_exec(db, "SELECT * FROM dbi_nr ORDER BY k"))
print(dbi_exec(db, "SELECT k FROM dbi_nr WHERE k > ?", 4999999999))
print(dbi_exec(db, "SELECT count(*), sum(k), max(u) FROM dbi_nr"))
)zs"},
    {"reals and integers in REAL columns", R"zs(
mk("r REAL, d DOUBLE")
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?)", 0.1, 1e308))
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?)", 3, -2.5))
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?)", nil, 9007199254740993))
print(dbi_exec(db, "SELECT r, d, r + d, r / 3 FROM dbi_nr"))
)zs"},
    {"texts with NUL bytes, empty and NULL", R"zs(
mk("id INT, s TEXT, v VARCHAR(10)")
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?, ?)", 1, "a\0b", "\0"))
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?, ?)", 2, "", nil))
print(dbi_exec(db, "SELECT * FROM dbi_nr ORDER BY id"))
print(dbi_exec(db, "SELECT s || 'x', length(s) FROM dbi_nr ORDER BY id"))
print(dbi_exec(db, "SELECT ? AS t", "bound\0text"))
)zs"},
    {"BLOBs, empty ones too", R"zs(
mk("id INT, b BLOB")
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?)", 1, B""))
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?)", 2, B"\x00\xff\x01"))
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?)", 3, nil))
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?)", 4, "text in a BLOB column"))
print(dbi_exec(db, "SELECT * FROM dbi_nr ORDER BY id"))
print(dbi_exec(db, "SELECT b FROM dbi_nr WHERE id = ?", 1))
print(dbi_exec(db, "SELECT ? AS p", B"\x01\x02"))
)zs"},
    {"mixed storage classes in one untyped column", R"zs(
mk("id INT, x")
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?)", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 9007199254740993, 0, 0, 0, 0}))
print(dbi_exec(db, "UPDATE dbi_nr SET x = 2.5 WHERE id = 4"))
print(dbi_exec(db, "UPDATE dbi_nr SET x = 'text' WHERE id = 5"))
print(dbi_exec(db, "UPDATE dbi_nr SET x = x'6869' WHERE id = 6"))
print(dbi_exec(db, "UPDATE dbi_nr SET x = NULL WHERE id = 7"))
print(dbi_exec(db, "SELECT x FROM dbi_nr WHERE id IN (1, 2) ORDER BY id"))
print(dbi_exec(db, "SELECT x FROM dbi_nr WHERE id IN (1, 4) ORDER BY id"))
print(dbi_exec(db, "SELECT x FROM dbi_nr WHERE id IN (3, 4) ORDER BY id"))
print(dbi_exec(db, "SELECT x FROM dbi_nr WHERE id IN (6, 7) ORDER BY id"))
print(dbi_exec(db, "SELECT x FROM dbi_nr WHERE id IN (1, 6) ORDER BY id"))
print(dbi_exec(db, "SELECT x FROM dbi_nr WHERE id = 7"))
print(dbi_exec(db, "SELECT x FROM dbi_nr ORDER BY id"))
print(dbi_exec(db, "SELECT x FROM dbi_nr WHERE id > 100"))
)zs"},
    {"expressions, bound values and repeated column names", R"zs(
mk("k INT, s TEXT")
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (1, 'one')"))
print(dbi_exec(db, "SELECT 1 + 1, 2.5 * 2, 'a' || 'b', NULL, x'00', k, k, s AS k FROM dbi_nr"))
print(dbi_exec(db, "SELECT ? AS a, ? AS b, ? AS c, ? AS d, ? AS e", 7, 5000000000, 0.25, "t", nil))
print(dbi_exec(db, "SELECT ? AS a", @i64(3)))
print(dbi_exec(db, "SELECT ? AS a", @f64(3)))
print(dbi_exec(db, "SELECT ? AS a", @str(3)))
)zs"},
    {"dates, times and date-times as the plug-in stores them", R"zs(
mk("id INT, d DATE, t TIMESTAMP, h TIME")
local day = strtodate("2024-02-29")
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?, ?, ?)", 1, @date(day), @datetime(45352.25), "10:30:00"))
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?, ?, ?)", 2, nil, nil, nil))
print(dbi_exec(db, "SELECT * FROM dbi_nr ORDER BY id"))
print(dbi_exec(db, "SELECT d FROM dbi_nr WHERE d = ?", @date(day)))
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (3, 'soon', 'later', 5)"))
print(dbi_exec(db, "SELECT d FROM dbi_nr WHERE id = 3"))
print(dbi_exec(db, "SELECT t FROM dbi_nr WHERE id = 3"))
print(dbi_exec(db, "SELECT h FROM dbi_nr WHERE id = 3"))
)zs"},
    {"@meta and @@ targets", R"zs(
mk("k INT, s TEXT, r REAL, x")
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?, ?, ?)", 1, "a", 1.5, 2))
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?, ?, ?)", 2, "b", 2.5, "two"))
print(dbi_exec(db, "SELECT k, s, r, x, k + r AS kr FROM dbi_nr ORDER BY k", @meta(m)))
print(m)
print(dbi_exec(db, "SELECT k, s FROM dbi_nr WHERE k = ?", 2, @@a, @@b))
print(a, b)
print(dbi_exec(db, "SELECT k, s FROM dbi_nr ORDER BY k", @@vec(ks), @@vec(ss)))
print(ks, ss)
print(dbi_exec(db, "SELECT x FROM dbi_nr WHERE k = ?", 1, @meta(m2)))
print(m2)
)zs"},
    {"counts of statements that write", R"zs(
mk("k INT PRIMARY KEY, s TEXT")
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?)", 1, "a"))
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?)", {2, 3, 4}, {"b", "c", "d"}))
print(dbi_exec(db, "UPDATE dbi_nr SET s = 'z' WHERE k > ?", 1))
print(dbi_exec(db, "UPDATE dbi_nr SET s = 'y' WHERE k > ?", 100))
print(dbi_exec(db, "DELETE FROM dbi_nr WHERE k = ?", 4))
print(dbi_exec(db, "CREATE TABLE IF NOT EXISTS dbi_nr (k INT)"))
print(dbi_exec(db, "SELECT * FROM dbi_nr WHERE k > ?", 100))
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?) RETURNING k", 9, "r"))
)zs"},
    {"errors", R"zs(
mk("k INT PRIMARY KEY, s TEXT, m MEDIUMINT")
print(dbi_exec(db, "INSERT INTO dbi_nr (k, s) VALUES (?, ?)", 1, "a"))
print(dbi_exec(db, "INSERT INTO dbi_nr (k, s) VALUES (?, ?)", 1, "again"))
print(dbi_exec(db, "SELECT ? AS a", 1, 2))
print(dbi_exec(db, "SELECT ? + ? AS a", 1))
print(dbi_exec(db, "SELECT k FROM dbi_nr WHERE k = ? AND s = ?", 1))
print(dbi_exec(db, "SELEKT 1"))
print(dbi_exec(db, "SELECT nothing FROM dbi_nr"))
print(dbi_exec(db, "SELECT m FROM dbi_nr"))
print(dbi_exec(db, "INSERT INTO dbi_nr (k, s) VALUES ('abc', 'x')"))
print(dbi_exec(db, "SELECT k FROM dbi_nr ORDER BY s"))
print(dbi_exec(db, "SELECT k FROM dbi_nr WHERE k = ?", 1))
)zs"},
    {"prepared statements run again, with limits between", R"zs(
mk("k INT, s TEXT")
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?)", {1, 2, 3}, {"a", "b", "c"}))
local s = dbi_stmt(db, "SELECT k, s FROM dbi_nr WHERE k >= ? ORDER BY k", 1)
print(dbi_stmt_exec(s[1]))
print(dbi_stmt_exec(s[1], 2))
print(dbi_stmt_exec(s[1], "x"))
print(dbi_stmt_exec(s[1], 5000000000))
print(dbi_stmt_exec(s[1], 3))
dbi_stmt_close(s[1])
local l = "SELECT k FROM dbi_nr WHERE k >= ? ORDER BY k"
print(dbi_exec(db, l, 1, @limit(2)))
print(dbi_exec(db, l, 1))
print(dbi_exec(db, l, 2, @limit(1)))
print(dbi_exec(db, l, 1))
)zs"},
    {"a table changed under kept statements", R"zs(
mk("k INT, s TEXT")
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?)", {1, 2}, {"a", "b"}))
local star = "SELECT * FROM dbi_nr WHERE k = ?"
local one = "SELECT s FROM dbi_nr WHERE k = ?"
print(dbi_exec(db, star, 1))
print(dbi_exec(db, one, 1))
local s = dbi_stmt(db, star, 1)
local t = dbi_stmt(db, one, 1)
print(dbi_stmt_exec(s[1]))
print(dbi_exec(db, "ALTER TABLE dbi_nr ADD COLUMN z INT DEFAULT 7"))
print(dbi_exec(db, star, 1))
print(dbi_exec(db, one, 2))
print(dbi_stmt_exec(s[1]))
print(dbi_stmt_exec(s[1], 2))
print(dbi_stmt_exec(t[1], 2))
print(dbi_exec(db, "DROP TABLE dbi_nr"))
mk("k TEXT, s INT")
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?)", "1", 10))
print(dbi_exec(db, star, "1"))
print(dbi_exec(db, one, "1"))
print(dbi_stmt_exec(t[1], "1"))
print(dbi_exec(db, "DROP TABLE dbi_nr"))
mk("s TEXT, k INT")
print(dbi_exec(db, "INSERT INTO dbi_nr VALUES (?, ?)", "x", 1))
print(dbi_exec(db, one, 1))
print(dbi_stmt_exec(t[1], 1))
dbi_stmt_close(s[1])
dbi_stmt_close(t[1])
print(dbi_exec(db, "BEGIN"))
print(dbi_exec(db, star, 1))
print(dbi_exec(db, "ALTER TABLE dbi_nr ADD COLUMN y INT"))
print(dbi_exec(db, star, 1))
print(dbi_exec(db, "ROLLBACK"))
)zs"},
};

// BackendTest supplies backend(), and GetParam() yields the current element of kCases.
class NativeRuns : public BackendTest, public ::testing::WithParamInterface<NativeCase> {};

TEST_P(NativeRuns, DeliverWhatTheDataLayerDelivers) {
    // Each case writes the same per-process path in turn. The file is removed right after both
    // runs, before the checks, so a failing expectation leaves no file behind.
    const std::string path = ::testing::TempDir() + "dbi_native_runs_" + std::to_string(getpid()) + ".zs";
    // The prelude opens the session and defines mk. mk drops and recreates dbi_nr and prints the
    // CREATE result, so that result is compared too. The trailer drops the table and closes the
    // session before --check-leaks reports.
    std::ofstream(path, std::ios::binary)
        << "local opened = dbi_session(\"" << backend().url << "\")\n"
        << "if opened[0] ~= 0 then error(\"no session: \" .. opened[1]) end\n"
           "db = opened[1]\n"
           "function mk(columns)\n"
           "  dbi_exec(db, \"DROP TABLE IF EXISTS dbi_nr\")\n"
           "  print(dbi_exec(db, \"CREATE TABLE dbi_nr (\" .. columns .. \")\"))\n"
           "end\n"
        << GetParam().body << "\ndbi_exec(db, \"DROP TABLE IF EXISTS dbi_nr\")\ndbi_close(db)\n";
    // The two runs are separate processes that share only the database. Every body starts with mk,
    // which drops dbi_nr, so the second run begins from the same empty table the first one had.
    const Printed native = RunZorn(path, true);
    const Printed layer = RunZorn(path, false);
    std::remove(path.c_str());
    // The data-layer run is the reference and must exit 0. Failures inside dbi_exec come back as
    // printed results, not script errors, so the "errors" case still ends with 0.
    EXPECT_EQ(layer.status, 0) << layer.out;
    // The native run must match the reference's exit status and every byte of its output, standard
    // error included.
    EXPECT_EQ(native.status, layer.status);
    EXPECT_EQ(native.out, layer.out);
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_'. For example, "@meta and @@ targets" becomes "_meta_and____targets". The unsigned
// char cast keeps std::isalnum defined for bytes above 127. The names in kCases stay distinct
// after this mapping, as gtest requires.
std::string CaseName(const ::testing::TestParamInfo<NativeCase>& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// One test per element of kCases, reported as Cases/NativeRuns.DeliverWhatTheDataLayerDelivers/
// followed by the name CaseName made.
INSTANTIATE_TEST_SUITE_P(Cases, NativeRuns, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace dbi::test
