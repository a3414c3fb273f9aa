// Opening sessions and pools where it used to go wrong: passwords that are
// hard to mask, servers that never answer, SQLite files that cannot be
// opened, URLs that name no known scheme, and dbi.ini's inline comments.
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "session_fixture.h"
#include "silent_server.h"

namespace dbi::test {
namespace {

using namespace std::chrono_literals;

class OpenFaultTest : public SessionTest {
protected:
    void TearDown() override {
        DbiIni::Write("");  // the next test starts from no names at all
        SessionTest::TearDown();
    }
    bool hasServer() const { return backend().serverNeeded() && backend().name != "odbc_sqlite"; }

    // The backend's URL with user and password replaced, in the URL's own syntax.
    std::string withCredentials(const std::string& user, const std::string& password) const {
        std::string url = backend().url;
        if (!backend().isOdbc()) {
            const std::size_t start = url.find("://") + 3, at = url.rfind('@');
            return url.substr(0, start) + user + ":" + password + url.substr(at);
        }
        std::string out = "odbc://";
        for (std::size_t pos = 7; pos < url.size();) {
            std::size_t end = url.find(';', pos);
            if (end == std::string::npos) end = url.size();
            const std::string part = url.substr(pos, end - pos);
            const std::string key = part.substr(0, part.find('='));
            if (key != "UID" && key != "PWD" && !part.empty()) out += part + ";";
            pos = end + 1;
        }
        return out + "UID=" + user + ";PWD=" + password;
    }

    std::string user() const {
        const char* variable = backend().label == "mysql" || backend().name == "odbc_mysql" ? "DBI_TEST_MYSQL_USER"
                                                                                             : "DBI_TEST_PG_USER";
        const char* value = std::getenv(variable);
        return value != nullptr ? value : "";
    }

    // A URL on the silent server with a login timeout of 2 s; empty for
    // backends without a server.
    std::string silentUrl(int port) const {
        const std::string p = std::to_string(port);
        if (backend().name == "postgresql") return "postgresql://u:p@127.0.0.1:" + p + "/db?connect_timeout=2";
        if (backend().name == "mysql") return "mysql://u:p@127.0.0.1:" + p + "/db?connect_timeout=2";
        if (backend().name == "odbc_postgresql") return backend().url + ";Servername=127.0.0.1;Port=" + p + ";connect_timeout=2";
        if (backend().name == "odbc_mysql") return backend().url + ";SERVER=127.0.0.1;PORT=" + p + ";connect_timeout=2";
        return {};
    }

    TestHost::CallResult pool(const std::string& name, const std::string& url) {
        return host().call("dbi_pool", {host().str(name), host().str(url)});
    }
    TestHost::CallResult take(const std::string& name) { return host().call("dbi_pool_session", {host().str(name)}); }
};

// "***" may stand only where a password stood: after "user:" in a URL or
// after "=" of a password key.  Anywhere else it gives the password away.
void ExpectMaskOnlyWherePasswordsStand(const std::string& message) {
    static const std::regex allowed(R"(://[^:/@\s]*:\*\*\*@|(password|pwd)\s*=\s*\*\*\*)", std::regex::icase);
    const std::string rest = std::regex_replace(message, allowed, "");
    EXPECT_EQ(rest.find("***"), std::string::npos) << message;
}

TEST_F(OpenFaultTest, PasswordsWithBlanksAndQuotesAreNeverShown) {
    if (!hasServer()) GTEST_SKIP() << backend().name << " has no password";
    for (const char* wrong_text : {"Wrong Pw", "Wrong'Pw", "Wrong\"Pw", "Wrong Pw's \"x\""}) {
        const std::string wrong = wrong_text;
        SCOPED_TRACE(wrong);
        const std::string url = withCredentials(user(), wrong);
        DbiIni::Write("[db:audit]\nurl = " + url + "\n");
        auto direct = session(url), configured = session("audit");
        auto pooled = pool("quoted_" + std::to_string(wrong.size()) + "_" + backend().name, url);
        if (pooled.status() == 0) pooled = take("quoted_" + std::to_string(wrong.size()) + "_" + backend().name);
        for (const auto* r : {&direct, &configured, &pooled}) {
            EXPECT_NE(r->status(), 0);
            EXPECT_EQ(r->message().find("Wrong"), std::string::npos) << r->message();
            EXPECT_EQ(r->message().find("Pw"), std::string::npos) << r->message();
            ExpectMaskOnlyWherePasswordsStand(r->message());
        }
    }
}

TEST_F(OpenFaultTest, ThePasswordsTextElsewhereInAMessageStays) {
    if (!hasServer()) GTEST_SKIP() << backend().name << " has no password";
    // A password equal to the user name, and one a single letter long.
    for (const std::string& wrong : {user(), std::string("e"), std::string("o")}) {
        SCOPED_TRACE(wrong);
        auto r = session(withCredentials(user(), wrong));
        EXPECT_NE(r.status(), 0);
        ExpectMaskOnlyWherePasswordsStand(r.message());
        if (backend().name == "mysql") {
            EXPECT_NE(r.message().find("'" + user() + "'"), std::string::npos) << r.message();
        }
    }
}

TEST_F(OpenFaultTest, ASilentServerIsGivenUpAfterTheLoginTimeout) {
    if (!hasServer()) GTEST_SKIP() << backend().name << " has no server";
    SilentServer server;
    ASSERT_NE(server.port(), 0);
    const std::string url = silentUrl(server.port());
    HangGuard guard("connecting to a silent server on " + backend().name, 60s);
    const auto start = std::chrono::steady_clock::now();
    auto r = session(url);
    EXPECT_NE(r.status(), 0);
    EXPECT_FALSE(r.message().empty());

    const std::string name = "silent_" + backend().name;
    auto made = pool(name, url);
    EXPECT_EQ(made.status(), 0) << made.message();
    auto taken = take(name);
    EXPECT_NE(taken.status(), 0);
    // Two attempts of 2 s each; a driver that ignored the timeout would take
    // its own 60 s or wait for ever.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 40s);
}

TEST_F(OpenFaultTest, ASqliteFileThatCannotBeOpenedFailsAtOnce) {
    if (backend().name != "sqlite") GTEST_SKIP() << "the SQLite connector's own retrying";
    HangGuard guard("opening an unopenable SQLite file", 50s);
    const auto start = std::chrono::steady_clock::now();
    for (const char* url_text : {"sqlite:/nonexistent-dbi-dir/x.db", "sqlite:/"}) {
        const std::string url = url_text;
        SCOPED_TRACE(url);
        auto r = session(url);
        EXPECT_NE(r.status(), 0);
        const std::string name = "unopenable_" + std::to_string(url.size());
        ASSERT_EQ(pool(name, url).status(), 0);
        EXPECT_NE(take(name).status(), 0);
    }
    // The connector used to retry until its login timeout, 60 s, had passed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(OpenFaultTest, SqliteSessionsKeepTheirTimeouts) {
    if (backend().name != "sqlite") GTEST_SKIP() << "SQLite only";
    TObject* handle = open(TempSqliteUrl("timeouts"));
    EXPECT_EQ(Zorn_AsInt64(host().member(handle, "logintimeout")), 60);
    EXPECT_EQ(Zorn_AsInt64(host().member(handle, "connectiontimeout")), 60);
}

TEST_F(OpenFaultTest, UnknownSchemesSayWhatToWrite) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"postgres://app:Hunter2@h/db", "can't create dbi session for postgres://app:***@h/db: unknown scheme "
                                        "'postgres', write postgresql://user:password@host:port/dbname"},
        {"mariadb://app:Hunter2@h/db", "can't create dbi session for mariadb://app:***@h/db: unknown scheme "
                                       "'mariadb', write mysql://user:password@host:port/dbname"},
    };
    for (const auto& [url, message] : cases) {
        auto r = session(url);
        EXPECT_EQ(r.status(), -1);
        EXPECT_EQ(r.message(), message);
    }
    // A bare name: where it was looked up (dbi.ini, whether there is one, is
    // the config tests' business).
    auto bare = session("nosuchdatabase");
    EXPECT_EQ(bare.status(), -1);
    EXPECT_EQ(bare.message().rfind("can't create dbi session for nosuchdatabase: it is no URL, and ", 0), 0u)
        << bare.message();
    EXPECT_NE(bare.message().find("dbi.ini"), std::string::npos) << bare.message();
    // The connector's own word was "bad connection string format, cannot find '='".
    auto r = session("postgresql://");
    EXPECT_NE(r.status(), 0);
    EXPECT_NE(r.message().find("names no host, user or database; write postgresql://user:"), std::string::npos)
        << r.message();
}

// The ODBC connector's errors arrive as a dump of diagnostic records over
// many lines; a script is shown one line: the driver manager's words with
// their SQLSTATE, and for a DSN it does not know which one and where to
// configure it.
TEST_F(OpenFaultTest, AnUnknownOdbcDataSourceIsNamedOnOneLine) {
    if (!backend().isOdbc()) GTEST_SKIP() << "ODBC data source names";
    const std::string url = "odbc://DSN=dbi_nosuch_dsn;UID=u;PWD=Hunter2";
    ASSERT_EQ(pool("nosuch_dsn_pool", url).status(), 0);
    // A take from a pool knows the pool's name only.
    for (const auto& [r, dsn] : {std::pair(session(url), std::string("the DSN 'dbi_nosuch_dsn'")),
                                 std::pair(take("nosuch_dsn_pool"), std::string("the data source"))}) {
        SCOPED_TRACE(dsn);
        EXPECT_NE(r.status(), 0);
        const std::string& m = r.message();
        EXPECT_EQ(m.find('\n'), std::string::npos) << m;
        EXPECT_EQ(m.find("Hunter2"), std::string::npos) << m;
        EXPECT_NE(m.find(dsn + " is not configured where the driver manager looks: add it to odbc.ini (the "
                               "variables ODBCINI and ODBCSYSINI name the files read; `odbcinst -q -s` lists the "
                               "DSNs found), or correct the name. The driver manager said: "),
                  std::string::npos)
            << m;
        EXPECT_NE(m.find("Data source name not found"), std::string::npos) << m;
        EXPECT_NE(m.find("(SQLSTATE IM002)"), std::string::npos) << m;
    }
}

// The README's example, comments and all.
TEST_F(OpenFaultTest, InlineCommentsInDbiIniAreComments) {
    DbiIni::Write("[db:orders]\nurl = " + backend().url + "   ; the shop's database\nmaxFieldSize = 1048576 # 1 MiB\n\n"
                  "[default]\nodbc_sql_encoding = GBK   ; SQL text for ODBC sessions arrives in GBK\n");
    StdoutCapture out;
    TObject* handle = open("orders");
    EXPECT_EQ(out.Finish(), "");
    ASSERT_NE(handle, nullptr);
    if (backend().isOdbc()) {
        EXPECT_EQ(Zorn_AsInt64(host().member(handle, "maxfieldsize")), 1048576);
    }
}

TEST_F(OpenFaultTest, AnUnusableEncodingIsReported) {
    DbiIni::Write("[db:orders]\nurl = " + backend().url + "\n[default]\nodbc_sql_encoding = NO-SUCH-CODEPAGE\n");
    StdoutCapture out;
    session("orders");
    const std::string printed = out.Finish();
    EXPECT_NE(printed.find("odbc_sql_encoding"), std::string::npos) << printed;
    EXPECT_NE(printed.find("NO-SUCH-CODEPAGE"), std::string::npos) << printed;
}

}  // namespace
}  // namespace dbi::test
