/*
 * Builds and runs zorn scripts for the ScriptTest fixture. script() puts a prelude before the body
 * and a closing trailer after it, then writes the whole text to a temporary file. The prelude
 * opens a session on the current backend and defines ok, fails and fresh. The file is run
 * in-process through zorn::RunMain with the plug-in and leak checking, and the exit code and both
 * captured streams come back in a Run. expectPrints checks that result against the expected
 * output. A global gtest environment writes the dbi ini file before the tests and removes it after
 * them.
 */
#include "script_fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "dbi_ini.h"
#include "runner.h"
#include "test_host.h"

namespace dbi::test {
namespace {

// A zorn string literal holding `text`.
std::string Literal(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Backslashes and double quotes get a backslash in front, so a"b becomes "a\"b" and the
        // URL reads back unchanged. Every other character, newlines included, goes through as it
        // is.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// MySQL gets DATETIME(3), which keeps fractional seconds. Every other dialect gets plain
// TIMESTAMP.
std::string TimestampType(const std::string& dialect) { return dialect == "mysql" ? "DATETIME(3)" : "TIMESTAMP"; }

}  // namespace

ScriptTest::Run ScriptTest::script(const std::string& body) {
    const std::string prelude =
        "dburl = " + Literal(backend().url) + "\n"
        "local opened = dbi_session(dburl)\n"
        "if opened[0] ~= 0 then error(\"no session: \" .. opened[1]) end\n"
        "db = opened[1]\n"
        "function ok(r) if r[0] ~= 0 then error(\"failed: \" .. r[1]) end return r[1] end\n"
        "function fails(r) if r[0] == 0 then error(\"succeeded\") end return r[1] end\n"
        "function fresh()\n"
        "  dbi_exec(db, \"DROP TABLE IF EXISTS dbi_bx\")\n"
        "  ok(dbi_exec(db, \"CREATE TABLE dbi_bx (k INT, s VARCHAR(40), r DOUBLE PRECISION, u BIGINT, d DATE, t " +
        TimestampType(backend().dialect) + ")\"))\n"
        "end\n";
    // The pid keeps test processes running side by side off each other's files. Every call in one
    // process reuses this path.
    const std::string path = ::testing::TempDir() + "dbi_script_" + std::to_string(getpid()) + ".zs";
    // The trailer drops dbi_bx and closes the session, so --check-leaks finds nothing open. A body
    // stopped by error never reaches it.
    std::ofstream(path, std::ios::binary) << prelude << body << "\ndbi_exec(db, \"DROP TABLE IF EXISTS dbi_bx\")\n"
                                          << "dbi_close(db)\n";
    const std::string plugin = TestHost::DefaultPluginPath();
    std::vector<const char*> argv = {"zorn", "--plugin", plugin.c_str(), "--check-leaks", path.c_str()};
    std::ostringstream out, err;
    Run run;
    run.rc = zorn::RunMain(static_cast<int>(argv.size()), argv.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    // The file is removed whatever the run returned.
    std::remove(path.c_str());
    return run;
}

void ScriptTest::expectPrints(const std::string& body, const std::string& expected) {
    const Run run = script(body);
    // The captured error stream is shown when either expectation fails.
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out, expected) << run.err;
}

namespace {

// ODBC sessions read their SQL text in the configured encoding.
class DbiIniEnvironment : public ::testing::Environment {
public:
    void SetUp() override { DbiIni::Write("[default]\nodbc_sql_encoding=UTF-8\n"); }
    void TearDown() override { DbiIni::Remove(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DbiIniEnvironment);

}  // namespace

}  // namespace dbi::test
