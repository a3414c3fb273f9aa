// Named pools: dbi_pool makes one, dbi_pool_session takes sessions from it.
#include <string>
#include <vector>

#include "session_fixture.h"

namespace dbi::test {
namespace {

class PoolTest : public SessionTest {
protected:
    // A pool name no other test of this process uses.
    std::string poolName(const std::string& stem) { return stem + "_" + backend().name; }

    TestHost::CallResult pool(const std::string& name, std::vector<const TObject*> sizes = {}) {
        std::vector<const TObject*> args = {host().str(name), host().str(backend().url)};
        args.insert(args.end(), sizes.begin(), sizes.end());
        return host().call("dbi_pool", args);
    }
    TestHost::CallResult take(const std::string& name) { return host().call("dbi_pool_session", {host().str(name)}); }

    void ExpectExhausted(const std::string& name) {
        auto r = take(name);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.status(), -1);
        EXPECT_EQ(r.message(), "Session Pool Exhausted.");
    }
};

TEST_F(PoolTest, TwoArgumentsMakeAPoolOfThirtyTwo) {
    const std::string name = poolName("defaults");
    auto made = pool(name);
    EXPECT_EQ(made.rc, 1);
    ASSERT_EQ(made.status(), 0) << made.message();
    EXPECT_EQ(made.payload()->type, ZT_INT);
    EXPECT_EQ(+made.payload()->v.i, 1);

    std::vector<TObject*> handles;
    for (int i = 0; i < 32; ++i) {
        auto r = take(name);
        ASSERT_EQ(r.status(), 0) << "session " << i << ": " << r.message();
        handles.push_back(r.payload());
    }
    ExpectExhausted(name);
    EXPECT_EQ(close(handles.back()), 1);  // its session goes back to the pool
    EXPECT_EQ(take(name).status(), 0);
}

TEST_F(PoolTest, SizesComeFromTheArguments) {
    const std::string name = poolName("sized");
    ASSERT_EQ(pool(name, {host().integer(1), host().real(2.0), host().integer(10)}).status(), 0);
    TObject* first = take(name).payload();
    TObject* second = take(name).payload();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(nameOf(first), nameOf(second));
    ExpectExhausted(name);
}

TEST_F(PoolTest, FreeingAHandleGivesItsSessionBack) {
    const std::string name = poolName("freed");
    ASSERT_EQ(pool(name, {host().integer(1), host().integer(1)}).status(), 0);
    {
        auto r = take(name);
        ASSERT_EQ(r.status(), 0) << r.message();
        ExpectExhausted(name);
    }
    host().release();  // drops the handle: the host frees it and its session returns
    auto again = take(name);
    EXPECT_EQ(again.status(), 0) << again.message();
}

TEST_F(PoolTest, PoolSessionsWorkLikeOthers) {
    const std::string name = poolName("plain");
    ASSERT_EQ(pool(name).status(), 0);
    TObject* handle = take(name).payload();
    ASSERT_NE(handle, nullptr);
    EXPECT_GT(NumberOf(nameOf(handle)), 0);
    EXPECT_EQ(TestHost::Text(host().member(handle, "connector")), backend().connector);
    auto check = host().call("dbi_check", {handle});
    EXPECT_EQ(check.status(), 0);
    EXPECT_EQ(+check.payload()->v.i, 1);
    if (backend().isOdbc()) {
        EXPECT_EQ(Zorn_AsInt64(host().member(handle, "maxfieldsize")), 104857600);
        // Read piecewise, as sessions of dbi_session are.
        EXPECT_EQ(Zorn_AsInt(host().member(handle, "autoextract")), 0);
    }
    EXPECT_EQ(close(handle), 1);
    EXPECT_EQ(close(handle), 0);
}

TEST_F(PoolTest, ErrorsCarryTheLibrarysCodeAndMessage) {
    const std::string name = poolName("twice");
    ASSERT_EQ(pool(name).status(), 0);
    // The library's errors carry code 0, which the functions report as -1.
    struct Case {
        const char* what;
        TestHost::CallResult result;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a name already taken", pool(name), "session pool " + name + " already exists"},
        {"minimum above maximum", pool(poolName("inverted"), {host().integer(5), host().integer(2)}),
         "session pool " + poolName("inverted") +
             ": minimum 5 and maximum 2 sessions do not fit 0 <= minimum <= maximum, maximum >= 1"},
        {"a pool nobody made", take(poolName("nobody")), "session pool " + poolName("nobody") + " does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result.rc, 1);
        EXPECT_EQ(c.result.status(), -1);
        EXPECT_EQ(c.result.message(), c.message);
    }
}

TEST_F(PoolTest, AWrongPasswordIsNeverShown) {
    const std::string wrong = "Wr0ngPoolPassw0rd";
    const std::string url = WithWrongPassword(backend(), wrong);
    if (url.empty()) GTEST_SKIP() << backend().name << " has no password to get wrong";
    const std::string name = poolName("wrong");
    auto made = host().call("dbi_pool", {host().str(name), host().str(url), host().integer(0), host().integer(2)});
    if (made.status() == 0) {
        // Sessions are opened on demand: the first one fails.
        auto r = take(name);
        EXPECT_NE(r.status(), 0);
        EXPECT_EQ(r.message().find(wrong), std::string::npos) << r.message();
    } else {
        EXPECT_EQ(made.message().find(wrong), std::string::npos) << made.message();
    }
}

}  // namespace
}  // namespace dbi::test

namespace dbi::test {
namespace {

// A script that abandons its transaction must not hand it to the next one:
// its session goes back rolled back, with the settings the pool gave it.
class PoolReturnTest : public PoolTest {
protected:
    // SQL text as written: direct execution, which SQLite sessions refuse;
    // there dbi_exec runs it.
    TestHost::CallResult direct(TObject* handle, const std::string& sql) {
        const char* function = backend().isSqlite() ? "dbi_exec" : "dbi_exec_direct";
        return host().call(function, {handle, host().str(sql)});
    }
    int64_t rowsIn(TObject* handle) {
        auto counted = direct(handle, "SELECT count(*) AS n FROM dbi_pool_tx");
        EXPECT_EQ(counted.status(), 0) << counted.message();
        const TObject* n = TestHost::Get(TestHost::Get(counted.payload(), 0), "n");
        return n != nullptr ? std::stoll(TestHost::Text(n)) : -1;
    }
    int64_t numberOf(TObject* handle, const std::string& property) {
        TObject* value = host().nil();
        if (Zorn_AnyGetMember(host().context(), handle, property.c_str(), value) == 0) {
            ADD_FAILURE() << property << " refused: " << TestHost::Describe(value);
            return -1;
        }
        return Zorn_AsInt64(value);
    }
};

TEST_F(PoolReturnTest, AnAbandonedTransactionIsRolledBackAndSettingsRestored) {
    const std::string name = poolName("return");
    ASSERT_EQ(pool(name, {host().integer(1), host().integer(1)}).status(), 0);
    const bool odbc = backend().isOdbc();
    const std::string begin = backend().dialect == "mysql" ? "START TRANSACTION" : "BEGIN";
    struct Way {
        const char* how;
        bool byText;
    };
    for (const Way way : {Way{"BEGIN in SQL text", true}, Way{"autocommit switched off", false}}) {
        SCOPED_TRACE(way.how);
        // SQLite's connector cannot switch autocommit off.
        if (!way.byText && backend().isSqlite()) continue;
        TObject* first = take(name).payload();
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(direct(first, "DROP TABLE IF EXISTS dbi_pool_tx").status(), 0);
        ASSERT_EQ(direct(first, "CREATE TABLE dbi_pool_tx (a INT)").status(), 0);
        if (way.byText)
            ASSERT_EQ(direct(first, begin).status(), 0);
        else
            ASSERT_TRUE(host().setMember(first, "autocommit", host().integer(0)));
        auto inserted = direct(first, "INSERT INTO dbi_pool_tx VALUES (1)");
        ASSERT_EQ(inserted.status(), 0) << inserted.message();
        const int64_t timeoutTaken = odbc ? numberOf(first, "querytimeout") : 0;
        if (odbc) {
            ASSERT_TRUE(host().setMember(first, "querytimeout", host().integer(7)));
            ASSERT_TRUE(host().setMember(first, "maxfieldsize", host().integer(4096)));
        }
        EXPECT_EQ(close(first), 1);  // back to the pool, transaction open

        TObject* next = take(name).payload();  // the same connection: the pool holds one
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(rowsIn(next), 0);
        EXPECT_EQ(numberOf(next, "autocommit"), 1);
        if (odbc) {
            EXPECT_EQ(numberOf(next, "querytimeout"), timeoutTaken);
            EXPECT_EQ(numberOf(next, "maxfieldsize"), 104857600);
        }
        EXPECT_EQ(direct(next, "DROP TABLE dbi_pool_tx").status(), 0);
        EXPECT_EQ(close(next), 1);
    }
}

}  // namespace
}  // namespace dbi::test
