// dbi_check asks the server: a session whose server went away is not
// reported connected.
#include <cstdlib>
#include <regex>
#include <string>

#include "session_fixture.h"
#include "tcp_proxy.h"

namespace dbi::test {
namespace {

class CheckTest : public SessionTest {
protected:
    // The backend's URL, reaching its server through `proxy`; empty where
    // the backend has no server port to relay.
    std::string throughProxy(const TcpProxy& proxy) const {
        const std::string port = std::to_string(proxy.port());
        const std::string& url = backend().url;
        if (backend().isOdbc()) return backend().dialect == "sqlite" ? "" : url + ";Port=" + port;
        if (backend().isSqlite()) return "";
        return std::regex_replace(url, std::regex("@127\\.0\\.0\\.1:[0-9]+/"), "@127.0.0.1:" + port + "/");
    }
    int serverPort() const {
        const char* port = std::getenv(backend().dialect == "postgresql" ? "DBI_TEST_PG_PORT" : "DBI_TEST_MYSQL_PORT");
        return port != nullptr ? std::atoi(port) : 0;
    }
    int32_t check(TObject* handle) {
        auto r = host().call("dbi_check", {handle});
        EXPECT_EQ(r.status(), 0) << r.message();
        return r.payload() != nullptr ? Zorn_AsInt(r.payload()) : -1;
    }
};

TEST_F(CheckTest, ASessionWhoseServerWentAwayIsNotConnected) {
    if (backend().dialect == "sqlite") GTEST_SKIP() << "SQLite has no server";
    TcpProxy proxy(serverPort());
    ASSERT_NE(proxy.port(), 0);
    auto opened = session(throughProxy(proxy));
    ASSERT_EQ(opened.status(), 0) << opened.message();
    TObject* handle = opened.payload();
    EXPECT_EQ(check(handle), 1);
    proxy.cut();
    EXPECT_EQ(check(handle), 0);
    EXPECT_EQ(close(handle), 1);
}

}  // namespace
}  // namespace dbi::test
