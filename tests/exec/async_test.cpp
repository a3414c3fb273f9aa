// dbi_exec_async and dbi_wait through the test host on every backend:
// names, delivery once, time-outs, the table form, failures, many
// statements on one session and on several, and two waiters on one name.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "direct_fixture.h"

namespace dbi::test {
namespace {

// "参数错误" in the host's narrow code page (GB18030).
const std::string kNotAName = "\xB2\xCE\xCA\xFD\xB4\xED\xCE\xF3";

class AsyncStatements : public DirectTest {
protected:
    std::string start(TObject* session, const std::string& sql, std::vector<const TObject*> params = {}) {
        std::vector<const TObject*> args{session, host().str(sql)};
        args.insert(args.end(), params.begin(), params.end());
        auto started = host().call("dbi_exec_async", args);
        EXPECT_EQ(started.rc, 1);
        EXPECT_EQ(started.status(), 0) << sql << ": " << started.message();
        return started.message();
    }
    std::string start(const std::string& sql) { return start(handle_, sql); }

    TestHost::CallResult wait(const std::string& name) { return host().call("dbi_wait", {host().str(name)}); }
    TestHost::CallResult wait(const std::string& name, int32_t timeout) {
        return host().call("dbi_wait", {host().str(name), host().integer(timeout)});
    }

    void exec(const std::string& sql) {
        auto done = host().call("dbi_exec", {handle_, host().str(sql)});
        ASSERT_EQ(done.status(), 0) << sql << ": " << done.message();
    }

    // A query that runs for a good while on the backend, answering one row.
    // seconds: how long the servers sleep in it (SQLite counts instead).
    std::string slowQuery(const char* seconds = "0.5") const {
        if (backend().dialect == "postgresql")
            return std::string("SELECT 1 AS one FROM (SELECT pg_sleep(") + seconds + ")) AS s";
        if (backend().dialect == "mysql") return std::string("SELECT SLEEP(") + seconds + ") + 1 AS one";
        return "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000) "
               "SELECT count(*) / 3000000 AS one FROM c";
    }

    // The text of column key of the first row ("1" for 1 and for "1": the
    // SQLite ODBC driver hands untyped expressions over as text).
    static std::string Text(const TestHost::CallResult& result, const std::string& key) {
        return TestHost::Text(cell(result, 0, key));
    }
    // A query answering its integer parameter as column v.
    std::string paramQuery() const {
        return backend().dialect == "mysql" ? "SELECT CAST(? AS SIGNED) AS v" : "SELECT CAST(? AS INTEGER) AS v";
    }

    static int Number(const std::string& name) { return std::stoi(name.substr(name.find('$') + 1)); }
};

TEST_F(AsyncStatements, NamesShareOneCounterWithStatementNames) {
    const std::string first = start("SELECT 1 AS one");
    EXPECT_EQ(first.rfind("result$", 0), 0u) << first;
    auto prepared = host().call("dbi_stmt", {handle_, host().str("SELECT 1 AS one")});
    EXPECT_EQ(prepared.message(), "stmt$" + std::to_string(Number(first) + 1));
    const std::string third = start("SELECT 1 AS one");
    EXPECT_EQ(third, "result$" + std::to_string(Number(first) + 2));
    wait(first);
    wait(third);
    host().call("dbi_stmt_close", {host().str(prepared.message())});
}

TEST_F(AsyncStatements, DeliversOnceAndASecondWaitLeavesItsResultAlone) {
    const std::string name = start("SELECT 7 AS seven");
    auto got = wait(name);
    EXPECT_EQ(got.rc, 1);
    EXPECT_EQ(got.status(), 0) << got.message();
    EXPECT_EQ(Text(got, "seven"), "7");
    auto again = wait(name);
    EXPECT_EQ(again.rc, 1);
    EXPECT_EQ(+again.value->type, ZT_NIL);
    EXPECT_EQ(+wait("result$999999").value->type, ZT_NIL) << "an unknown name";
}

TEST_F(AsyncStatements, ATimeOutKeepsTheNameForALaterWait) {
    const std::string name = start(slowQuery());
    auto early = wait(name, 0);
    EXPECT_EQ(early.status(), -1);
    EXPECT_EQ(early.message(), "Statement timed out.");
    auto later = wait(name, -1);
    EXPECT_EQ(later.status(), 0) << later.message();
    EXPECT_EQ(Text(later, "one"), "1");
}

TEST_F(AsyncStatements, AFailureIsDeliveredOnce) {
    const std::string name = start("SELECT nothing FROM dbi_no_such_table");
    auto failed = wait(name);
    EXPECT_EQ(failed.status(), 1);
    EXPECT_NE(failed.message(), "");
    EXPECT_EQ(+wait(name).value->type, ZT_NIL) << "the failure is not delivered again";
    // The session goes on working after its background failure.
    EXPECT_EQ(Text(wait(start("SELECT 2 AS two")), "two"), "2");
}

TEST_F(AsyncStatements, ATableOfNamesGivesResultsWhereTheNamesStood) {
    const std::string a = start("SELECT 1 AS one");
    const std::string b = start("SELECT 2 AS two");
    auto got = host().call("dbi_wait", {host().array({a.c_str(), b.c_str(), 5, "result$999999"})});
    EXPECT_EQ(got.rc, 1);
    EXPECT_EQ(TestHost::Text(TestHost::Get(got.at(0), 0)), "0");
    EXPECT_EQ(TestHost::Text(TestHost::Get(TestHost::Get(TestHost::Get(got.at(0), 1), 0), "one")), "1");
    EXPECT_EQ(TestHost::Text(TestHost::Get(got.at(1), 0)), "0");
    EXPECT_EQ(TestHost::Text(TestHost::Get(TestHost::Get(TestHost::Get(got.at(1), 1), 0), "two")), "2");
    ASSERT_NE(got.at(2), nullptr);
    EXPECT_EQ(TestHost::Describe(TestHost::Get(got.at(2), 0)), "-1");
    EXPECT_EQ(TestHost::Text(TestHost::Get(got.at(2), 1)), kNotAName);
    EXPECT_EQ(+got.at(3)->type, ZT_NIL) << "an unknown name's element exists and stays nil";
}

TEST_F(AsyncStatements, RejectedArgumentsLeaveTheResultAlone) {
    EXPECT_EQ(host().call("dbi_wait", {}).rc, 0);
    EXPECT_EQ(host().call("dbi_wait", {host().integer(5)}).rc, 0);
    EXPECT_EQ(host().call("dbi_wait", {host().str("result$1"), host().str("soon")}).rc, 0);
    EXPECT_EQ(host().call("dbi_exec_async", {handle_}).rc, 0);
    EXPECT_EQ(host().call("dbi_exec_async", {host().str("x"), host().str("SELECT 1")}).rc, 0);
}

TEST_F(AsyncStatements, AClosedSessionStartsNothing) {
    TObject* other = open(backend().url);
    ASSERT_NE(other, nullptr);
    host().call("dbi_close", {other});
    auto refused = host().call("dbi_exec_async", {other, host().str("SELECT 1 AS one")});
    EXPECT_EQ(refused.status(), 1);
    EXPECT_EQ(refused.message(), "can't found db session");
}

// The select is waited for first; it sees every insert, which the session
// ran before it in the order they were started.
TEST_F(AsyncStatements, StatementsOfOneSessionRunInTheOrderStarted) {
    exec("DROP TABLE IF EXISTS dbi_as");
    exec("CREATE TABLE dbi_as (k INT)");
    std::vector<std::string> inserts;
    for (int32_t i = 0; i < 20; ++i)
        inserts.push_back(start(handle_, "INSERT INTO dbi_as (k) VALUES (?)", {host().integer(i)}));
    const std::string counted = start("SELECT count(*) AS n, max(k) AS m FROM dbi_as");
    auto got = wait(counted);
    EXPECT_EQ(got.status(), 0) << got.message();
    EXPECT_EQ(Text(got, "n"), "20");
    EXPECT_EQ(Text(got, "m"), "19");
    for (const std::string& name : inserts) {
        auto inserted = wait(name);
        EXPECT_EQ(inserted.status(), 0) << inserted.message();
        EXPECT_EQ(TestHost::Describe(inserted.payload()), "1");
    }
    exec("DROP TABLE dbi_as");
}

TEST_F(AsyncStatements, ManyStatementsOnSeveralSessionsWaitedAsOneTable) {
    std::vector<TObject*> sessions{handle_};
    for (int i = 0; i < 3; ++i) sessions.push_back(open(backend().url));
    std::vector<std::string> names;
    for (int32_t i = 0; i < 40; ++i)
        names.push_back(
            start(sessions[static_cast<std::size_t>(i) % sessions.size()], paramQuery(), {host().integer(i)}));
    TObject* table = host().table({});
    for (int32_t i = 0; i < 40; ++i)
        Zorn_SetString(host().context(), Zorn_HashSetInt(host().context(), table->v.t, i), names[i].c_str());
    auto got = host().call("dbi_wait", {table});
    for (int32_t i = 0; i < 40; ++i) {
        TObject* one = got.at(i);
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(TestHost::Describe(TestHost::Get(one, 0)), "0") << TestHost::Describe(one);
        TObject* v = TestHost::Get(TestHost::Get(TestHost::Get(one, 1), 0), "v");
        ASSERT_NE(v, nullptr) << TestHost::Describe(one);
        EXPECT_EQ(TestHost::Text(v), std::to_string(i));
    }
    for (std::size_t i = 1; i < sessions.size(); ++i) host().call("dbi_close", {sessions[i]});
}

// Both wait; the first to find it finished delivers it, the other finds
// nothing and leaves its result as it was.
TEST_F(AsyncStatements, TwoWaitersOnOneNameDeliverItOnce) {
    const std::string name = start(slowQuery());
    std::atomic<int> delivered{0}, untouched{0};
    auto waiter = [&] {
        TestHost own;
        auto got = own.call("dbi_wait", {own.str(name)});
        if (got.value->type == ZT_NIL) {
            ++untouched;
        } else if (got.status() == 0 && TestHost::Text(cell(got, 0, "one")) == "1") {
            ++delivered;
        }
        own.release();
    };
    std::thread a(waiter), b(waiter);
    a.join();
    b.join();
    EXPECT_EQ(delivered.load(), 1);
    EXPECT_EQ(untouched.load(), 1);
}

// A session busy with a long statement does not hold up the statements
// of another session.
TEST_F(AsyncStatements, ABusySessionDoesNotHoldUpOthers) {
    TObject* other = open(backend().url);
    ASSERT_NE(other, nullptr);
    // Long enough that ten quick statements finish first on a loaded machine.
    const std::string slow = start(slowQuery("3"));
    std::vector<std::string> quick;
    for (int32_t i = 0; i < 10; ++i) quick.push_back(start(other, paramQuery(), {host().integer(i)}));
    for (int32_t i = 0; i < 10; ++i) {
        auto got = wait(quick[static_cast<std::size_t>(i)]);
        EXPECT_EQ(got.status(), 0) << got.message();
    }
    auto early = wait(slow, 0);
    EXPECT_EQ(early.status(), -1) << "the quick ones finished before the slow one";
    EXPECT_EQ(wait(slow).status(), 0);
    host().call("dbi_close", {other});
}

}  // namespace
}  // namespace dbi::test
