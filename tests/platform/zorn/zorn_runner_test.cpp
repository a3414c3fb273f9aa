// The command line: exit codes, messages on standard error, the plug-in
// loaded through PKG_Init, --check-leaks and --dump-trees.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runner.h"

namespace {

// One run's exit code plus everything written to standard output and standard error, so each check
// compares the exact text of both streams.
struct Result {
    int rc;
    std::string out;
    std::string err;
};

// Each test gets a fresh directory from mkdtemp, writes its scripts there with Script and runs the
// command line in-process through Zorn. TearDown deletes the directory.
class ZornRunner : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array.
        // On failure it returns null, and the ASSERT ends the test before dir_ is used.
        char tmpl[] = "/tmp/zorn-runner-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Binary mode keeps the "\n" line ends exactly as given. The unnamed ofstream is flushed and
    // closed at the end of its statement, before the path is handed to the runner.
    std::string Script(const std::string& name, const std::string& text) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // "zorn" is put in front as argv[0], as on a real command line, so Zorn({}) still passes argc
    // 1. The c_str pointers stay valid because args is not changed after argv is built.
    static Result Zorn(std::vector<std::string> args) {
        args.insert(args.begin(), "zorn");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::ostringstream out, err;
        int rc = zorn::RunMain(static_cast<int>(argv.size()), argv.data(), out, err);
        return {rc, out.str(), err.str()};
    }

    std::string dir_;
};

TEST_F(ZornRunner, ExitCodes) {
    std::string ok = Script("ok.zs", "print(\"fine\")\n");
    std::string failing = Script("fail.zs", "print(1)\nerror(\"boom\")\n");
    std::string asserting = Script("assert.zs", "assert(false, \"no\")\n");
    std::string broken = Script("broken.zs", "if then\n");

    Result r = Zorn({"--no-plugin", ok});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "fine\n");
    EXPECT_EQ(r.err, "");

    r = Zorn({"--no-plugin", failing});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(r.err, failing + ":2: boom\n");

    EXPECT_EQ(Zorn({"--no-plugin", asserting}).err, asserting + ":1: no\n");
    EXPECT_EQ(Zorn({"--no-plugin", asserting}).rc, 1);
    r = Zorn({"--no-plugin", broken});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, broken + ":1: unexpected 'then'\n");

    // Exit code 2 covers problems before any script runs: a missing file, no script, an unknown
    // option, two scripts, or a plug-in that cannot be loaded.
    EXPECT_EQ(Zorn({"--no-plugin", dir_ + "/missing.zs"}).rc, 2);
    EXPECT_EQ(Zorn({}).rc, 2);
    EXPECT_EQ(Zorn({"--bogus", ok}).rc, 2);
    EXPECT_EQ(Zorn({ok, ok}).rc, 2);
    r = Zorn({"--plugin", dir_ + "/nothing.so", ok});
    EXPECT_EQ(r.rc, 2);
    // Only this prefix of the message is fixed. The full standard error is printed if it is
    // absent.
    EXPECT_NE(r.err.find("cannot load plug-in " + dir_ + "/nothing.so"), std::string::npos) << r.err;
}

// The error comes from the second echo call, which has no arguments, so exit code 1 wins here.
// Exit code 3 is the leak report and appears only with --check-leaks.
TEST_F(ZornRunner, PluginFunctionsAndLeakCheck) {
    std::string echo = Script("echo.zs", "print(echo({1, \"x\"}))\necho()\n");
    Result r = Zorn({"--plugin", ZORN_TEST_PLUGIN, "--check-leaks", echo});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "{1, \"x\"}\n");
    EXPECT_EQ(r.err, echo + ":2: bad argument to echo: it was called with (), which it does not take; "
                            "docs/functions.md says what echo takes\n");

    std::string leak = Script("leak.zs", "leak()\n");
    r = Zorn({"--plugin", ZORN_TEST_PLUGIN, "--check-leaks", leak});
    EXPECT_EQ(r.rc, 3);
    EXPECT_EQ(r.err, "zorn: " + leak + " left alive: 1 values, 1 tables\n");
    EXPECT_EQ(Zorn({"--plugin", ZORN_TEST_PLUGIN, leak}).rc, 0);  // checked only when asked
}

TEST_F(ZornRunner, DumpTrees) {
    std::string s = Script("trees.zs", "local x\nf(@i32(x),\n  @limit(10))\n");
    Result r = Zorn({"--dump-trees", s});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, s + ":2: 114(-, 109(3(77(1000(\"i32\")), 105(-, $0))))\n" + s +
                         ":3: 114(-, 109(3(77(1000(\"limit\")), 105(-, 10))))\n");
}

}  // namespace
