// Named pools on every backend.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/Data/DataException.h>
#include <Poco/Data/RecordSet.h>

#include "backends.h"
#include "veltsql/veltsql.h"
#include "wrong_password.h"

namespace {

using dbi::test::BackendTest;

int selectOne(Poco::Data::Session& session) {
    Poco::Data::RecordSet rs(session, "SELECT 1");
    return rs.value(0, 0).convert<int>();
}

TEST_F(BackendTest, PoolWithDefaultSizes) {
    Poco::Data::SessionPool* pool = veltsql::CreateSessionPoolPtr("defaults", backend().url, 1, 32, 60);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->capacity(), 32);
    for (int round = 0; round < 2; ++round) {  // the dialect holds for the first session and later ones
        auto s = veltsql::getPoolSessionPtr("defaults");
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->session, nullptr);
        EXPECT_EQ(s->session->connector(), backend().connector);
        EXPECT_EQ(s->dialect, backend().dialect);
        EXPECT_EQ(selectOne(*s->session), 1);
    }
}

TEST_F(BackendTest, PoolExhaustsAndTakesSessionsBack) {
    Poco::Data::SessionPool* pool = veltsql::CreateSessionPoolPtr("two", backend().url, 0, 2, 60);
    ASSERT_NE(pool, nullptr);
    auto a = veltsql::getPoolSessionPtr("two");
    auto b = veltsql::getPoolSessionPtr("two");
    EXPECT_EQ(pool->used(), 2);
    EXPECT_THROW(veltsql::getPoolSessionPtr("two"), Poco::Data::SessionPoolExhaustedException);

    a.reset();
    EXPECT_EQ(pool->used(), 1);
    EXPECT_EQ(pool->idle(), 1);
    auto c = veltsql::getPoolSessionPtr("two");
    EXPECT_EQ(pool->allocated(), 2) << "the returned session is reused";
    EXPECT_EQ(selectOne(*c->session), 1);

    // A session shared by several holders goes back when the last one lets go.
    auto sessionOnly = c->session;
    c.reset();
    EXPECT_EQ(pool->used(), 2);
    sessionOnly.reset();
    b.reset();
    EXPECT_EQ(pool->used(), 0);
}

TEST_F(BackendTest, PoolSharedByThreads) {
    constexpr int kThreads = 6, kRounds = 10, kMax = 3;
    Poco::Data::SessionPool* pool = veltsql::CreateSessionPoolPtr("shared", backend().url, 1, kMax, 60);
    ASSERT_NE(pool, nullptr);
    std::atomic<int> done{0};
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds;) {
                try {
                    auto s = veltsql::getPoolSessionPtr("shared");
                    if (selectOne(*s->session) == 1) ++done;
                    ++i;
                } catch (const Poco::Data::SessionPoolExhaustedException&) {
                    std::this_thread::yield();
                } catch (const Poco::Exception& e) {
                    failures[t] = e.displayText();
                    return;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& f : failures) EXPECT_EQ(f, "");
    EXPECT_EQ(done, kThreads * kRounds);
    EXPECT_EQ(pool->used(), 0);
    EXPECT_LE(pool->allocated(), kMax);
}

TEST_F(BackendTest, PoolWithWrongPasswordFailsEveryTimeMasked) {
    const std::string url = veltsql_test::WrongPasswordUrl(backend());
    if (url.empty()) GTEST_SKIP() << backend().name << " has no password";
    ASSERT_NE(veltsql::CreateSessionPoolPtr("wrong", url, 1, 1, 60), nullptr) << "pools connect on demand";
    for (int i = 0; i < 2; ++i) {  // a failed connection does not use up the only slot
        try {
            veltsql::getPoolSessionPtr("wrong");
            FAIL() << "a wrong password was accepted";
        } catch (const Poco::Data::SessionPoolExhaustedException& e) {
            FAIL() << e.displayText();
        } catch (const Poco::Data::DataException& e) {
            EXPECT_EQ(e.displayText().find(veltsql_test::kWrongPasswordStem), std::string::npos) << e.displayText();
        }
    }
}

}  // namespace
