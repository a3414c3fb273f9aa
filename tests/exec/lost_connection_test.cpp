// A session whose connection the server ended: every call says the
// connection was lost and what to do, and no message shows the password
// (the data layer reports a closed connection with its whole connection
// string).
#include <cstdlib>
#include <string>
#include <vector>

#include "script_fixture.h"

namespace dbi::test {
namespace {

using LostConnection = ScriptTest;

// The server-side pid of a session and the statement that ends it.
struct Killer {
    std::string pid;
    std::string kill;  // the pid goes between kill and killEnd
    std::string killEnd;
    std::string pause;  // while the server ends the session
};

Killer KillerFor(const std::string& dialect) {
    if (dialect == "postgresql")
        return {"SELECT pg_backend_pid() AS p", "SELECT pg_terminate_backend(", ")", "SELECT pg_sleep(0.3)"};
    return {"SELECT CONNECTION_ID() AS p", "KILL ", "", "SELECT SLEEP(0.3)"};
}

std::string Password(const std::string& dialect) {
    const char* value = std::getenv(dialect == "postgresql" ? "DBI_TEST_PG_PASSWORD" : "DBI_TEST_MYSQL_PASSWORD");
    return value != nullptr ? value : "";
}

TEST_F(LostConnection, EveryCallSaysSoAndNoneShowsThePassword) {
    if (!backend().serverNeeded() || backend().name == "odbc_sqlite") GTEST_SKIP() << "no server to end the session";
    const Killer k = KillerFor(backend().dialect);
    const std::string password = Password(backend().dialect);
    ASSERT_FALSE(password.empty()) << "the test servers' password is not in the environment";
    const Run run = script(R"zs(
local admin = ok(dbi_session(dburl))
function kill(s)
  local pid = ok(dbi_exec(s, ")zs" + k.pid + R"zs("))[0].p
  ok(dbi_exec(admin, ")zs" + k.kill + R"zs(" .. pid .. ")zs" + k.killEnd + R"zs("))
  ok(dbi_exec(admin, ")zs" + k.pause + R"zs("))
end
ok(dbi_pool("lost", dburl, 1, 2))
local pooled = ok(dbi_pool_session("lost"))
kill(db)
kill(pooled)
function say(r) print(fails(r)) print("--") end
for i = 1, 2 do
  say(dbi_exec(db, "SELECT 1"))
  say(dbi_exec_direct(db, "SELECT 1"))
end
say(dbi_trans_begin(db))
say(dbi_commit(db))
say(dbi_exec(pooled, "SELECT 1"))
say(dbi_exec(pooled, "SELECT 1"))
dbi_close(pooled)
dbi_close(admin)
)zs");
    ASSERT_EQ(run.rc, 0) << run.err << run.out;
    EXPECT_EQ(run.out.find(password), std::string::npos) << run.out;
    std::vector<std::string> messages;
    for (std::size_t at = 0, end; (end = run.out.find("\n--\n", at)) != std::string::npos; at = end + 4)
        messages.push_back(run.out.substr(at, end - at));
    ASSERT_EQ(messages.size(), 8u) << run.out;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const char* expected = i < 6 ? "connection lost; the session must be reopened"
                                     : "connection lost; close the session to give it back to its pool";
        EXPECT_EQ(messages[i].rfind(expected, 0), 0u) << "message " << i << ": " << messages[i];
    }
}

}  // namespace
}  // namespace dbi::test
