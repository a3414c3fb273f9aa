// Prepared statements shared between script threads: one statement run by
// two threads at once, and closed while another thread runs it.  Each
// thread has its own host context (TestHost).
#include <atomic>
#include <string>
#include <thread>

#include "direct_fixture.h"

namespace dbi::test {
namespace {

class StmtThreads : public DirectTest {
protected:
    std::string prepare(const std::string& sql) {
        auto made = host().call("dbi_stmt", {handle_, host().str(sql)});
        EXPECT_EQ(made.status(), 0) << made.message();
        const std::string name = made.message();
        EXPECT_EQ(name.rfind("stmt$", 0), 0u) << name;
        return name;
    }
};

TEST_F(StmtThreads, TwoThreadsRunOneStatementInTurn) {
    const std::string name = prepare("SELECT 1 AS one");
    auto runMany = [&name](std::atomic<int>* good) {
        TestHost own;
        for (int i = 0; i < 50; ++i) {
            auto r = own.call("dbi_stmt_exec", {own.str(name)});
            // The SQLite ODBC driver hands untyped expressions over as text.
            TObject* one = TestHost::Get(TestHost::Get(r.payload(), 0), "one");
            if (r.status() == 0 && TestHost::Text(one) == "1") ++*good;
            own.release();
        }
    };
    std::atomic<int> good{0};
    std::thread a(runMany, &good), b(runMany, &good);
    a.join();
    b.join();
    EXPECT_EQ(good.load(), 100);
    host().call("dbi_stmt_close", {host().str(name)});
}

TEST_F(StmtThreads, CloseWhileAnotherThreadRunsIt) {
    const std::string name = prepare("SELECT 1 AS one");
    std::atomic<int> runs{0};
    std::atomic<bool> gone{false};
    std::string unexpected;
    std::thread runner([&] {
        TestHost own;
        for (int i = 0; i < 100000 && !gone; ++i) {
            auto r = own.call("dbi_stmt_exec", {own.str(name)});
            if (r.status() == 0)
                ++runs;
            else if (r.message() == "can't found db session")
                gone = true;
            else
                unexpected = r.message();
            own.release();
        }
    });
    while (runs < 3) std::this_thread::yield();
    auto closed = host().call("dbi_stmt_close", {host().str(name)});
    EXPECT_EQ(Zorn_AsInt(closed.value), 1);
    runner.join();
    EXPECT_TRUE(gone) << "the runner never saw the name go";
    EXPECT_EQ(unexpected, "");
    // The session is still the script's, and still works.
    auto after = host().call("dbi_exec", {handle_, host().str("SELECT 2 AS two")});
    EXPECT_EQ(after.status(), 0) << after.message();
}

}  // namespace
}  // namespace dbi::test
