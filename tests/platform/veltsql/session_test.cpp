// Sessions opened by URL on every backend.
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

// Runs first in the process, so the connectors are registered by racing threads.
TEST_F(BackendTest, ConcurrentOpens) {
    constexpr int kThreads = 8, kEach = 4;
    std::atomic<int> opened{0};
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                for (int i = 0; i < kEach; ++i) {
                    auto s = veltsql::CreateSessionPtr(backend().url.c_str());
                    if (s && s->dialect == backend().dialect && selectOne(*s->session) == 1) ++opened;
                }
            } catch (const Poco::Exception& e) {
                failures[t] = e.displayText();
            }
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& f : failures) EXPECT_EQ(f, "");
    EXPECT_EQ(opened, kThreads * kEach);
}

TEST_F(BackendTest, OpensByUrl) {
    auto s = veltsql::CreateSessionPtr(backend().url.c_str());
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->session, nullptr);
    EXPECT_TRUE(s->session->isConnected());
    EXPECT_EQ(s->session->connector(), backend().connector);
    EXPECT_EQ(s->dialect, backend().dialect);
    EXPECT_EQ(selectOne(*s->session), 1);

    std::string connector, connectionString, dialect;
    ASSERT_TRUE(veltsql::ParseURI(backend().url, connector, connectionString, dialect));
    EXPECT_EQ(connector, backend().isOdbc() ? "odbc" : backend().label);
}

TEST_F(BackendTest, OdbcDialectKeyOverridesAndIsNotPassedOn) {
    if (!backend().isOdbc()) GTEST_SKIP() << "dialect= belongs to ODBC URLs";
    auto s = veltsql::CreateSessionPtr((backend().url + ";dialect=Oracle").c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dialect, "oracle");
    EXPECT_EQ(selectOne(*s->session), 1);
}

TEST_F(BackendTest, ConnectTimeoutParameter) {
    if (backend().name != "postgresql" && backend().name != "mysql") GTEST_SKIP() << "server URLs only";
    const std::string url = backend().url + (backend().url.find('?') == std::string::npos ? "?" : "&") +
                            "connect_timeout=7";
    auto s = veltsql::CreateSessionPtr(url.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->session->getLoginTimeout(), 7u);
    EXPECT_EQ(selectOne(*s->session), 1);
}

TEST_F(BackendTest, WrongPasswordIsNeverShown) {
    const std::string url = veltsql_test::WrongPasswordUrl(backend());
    if (url.empty()) GTEST_SKIP() << backend().name << " has no password";
    try {
        veltsql::CreateSessionPtr(url.c_str());
        FAIL() << "a wrong password was accepted";
    } catch (const Poco::Data::DataException& e) {
        EXPECT_FALSE(e.message().empty());
        EXPECT_EQ(e.displayText().find(veltsql_test::kWrongPasswordStem), std::string::npos) << e.displayText();
        for (const Poco::Exception* n = e.nested(); n; n = n->nested())
            EXPECT_EQ(n->displayText().find(veltsql_test::kWrongPasswordStem), std::string::npos);
    }
}

}  // namespace
