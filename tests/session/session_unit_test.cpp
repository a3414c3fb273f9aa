// The session layer linked directly: connector tests, masking, the
// registry and dbi.ini parsing, without a database server.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <veltsql/veltsql.h>

#include "session/config.h"
#include "session/connector_tests.h"
#include "session/registry.h"
#include "session/secrets.h"
#include "session_fixture.h"

namespace dbi {
namespace {

using test::DbiIni;
using test::StdoutCapture;

SessionPtr WithDialect(const std::string& dialect) {
    auto s = std::make_shared<veltsql::DBSession>();
    s->dialect = dialect;
    return adopt_session(s);
}

// Without a data-access session only the dialect speaks.
TEST(ConnectorKind, FollowsTheDialect) {
    struct Case {
        const char* dialect;
        bool mysql, postgres, mysql_ci, sqlite_ci, oracle_ci, mssql_ci, freetds_ci, postgres_ci, rewrite;
    };
    const std::vector<Case> cases = {
        {"mysql", true, false, true, false, false, false, false, false, true},
        {"MySQL", false, false, true, false, false, false, false, false, true},
        {"postgresql", false, true, false, false, false, false, false, true, true},
        {"PostgreSQL", false, false, false, false, false, false, false, true, false},
        {"sqlite", false, false, false, true, false, false, false, false, false},
        {"oracle", false, false, false, false, true, false, false, false, false},
        {"MSSQL", false, false, false, false, false, true, false, false, true},
        {"freetds", false, false, false, false, false, false, true, false, true},
        {"mysql ", false, false, false, false, false, false, false, false, false},  // equal length required
        {"", false, false, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("dialect '") + c.dialect + "'");
        SessionPtr s = WithDialect(c.dialect);
        EXPECT_FALSE(is_odbc(s));
        EXPECT_EQ(is_mysql(s), c.mysql);
        EXPECT_EQ(is_postgres_family(s), c.postgres);
        EXPECT_EQ(is_mysql_ci(s), c.mysql_ci);
        EXPECT_EQ(is_sqlite_ci(s), c.sqlite_ci);
        EXPECT_EQ(is_oracle_ci(s), c.oracle_ci);
        EXPECT_EQ(is_mssql_ci(s), c.mssql_ci);
        EXPECT_EQ(is_freetds_ci(s), c.freetds_ci);
        EXPECT_EQ(is_postgres_ci(s), c.postgres_ci);
        EXPECT_EQ(needs_marker_rewrite(s), c.rewrite);
        EXPECT_EQ(connector_name(s), "");
    }
}

TEST(ConnectorKind, ReadsTheConnectorNameOfARealSession) {
    veltsql::DBSessionPtr opened = veltsql::CreateSessionPtr("sqlite::memory:");
    ASSERT_TRUE(opened && opened->session);
    opened->dialect.clear();  // only the connector name is left to tell
    SessionPtr s = adopt_session(opened);
    EXPECT_EQ(connector_name(s), "sqlite");
    EXPECT_TRUE(is_sqlite_ci(s));
    EXPECT_FALSE(is_odbc(s));
    EXPECT_FALSE(is_postgres_ci(s));
    EXPECT_FALSE(needs_marker_rewrite(s));
    EXPECT_FALSE(supports_bulk(s));
    s->session->setFeature("bulk", true);
    EXPECT_TRUE(supports_bulk(s));
}

TEST(ConnectorKind, NothingHoldsForNoSession) {
    SessionPtr none;
    EXPECT_FALSE(is_odbc(none));
    EXPECT_FALSE(is_mysql_ci(none));
    EXPECT_FALSE(needs_marker_rewrite(none));
    EXPECT_FALSE(supports_bulk(none));
    EXPECT_EQ(odbc_error_text(none, "caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(odbc_error_text(WithDialect("mysql"), "caf\xc3\xa9"), "caf\xc3\xa9");
}

TEST(Secrets, UrlsInMessagesAreMasked) {
    struct Case {
        std::string message, url, expected;
    };
    const std::string pg = "postgresql://app:s3cret@127.0.0.1:5432/shop";
    const std::string odbc = "odbc://DSN=shop;UID=app;PWD=s3cret";
    const std::vector<Case> cases = {
        {"cannot open " + pg, pg, "cannot open postgresql://app:***@127.0.0.1:5432/shop"},
        {"failed: " + pg + " and " + pg, pg,
         "failed: postgresql://app:***@127.0.0.1:5432/shop and postgresql://app:***@127.0.0.1:5432/shop"},
        {"driver said: DSN=shop;UID=app;PWD=s3cret", odbc, "driver said: DSN=shop;UID=app;PWD=***"},
        {"nothing to hide", pg, "nothing to hide"},
        {"", odbc, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_url_in(c.message, c.url), c.expected) << c.message;
    EXPECT_TRUE(is_odbc_url(odbc));
    EXPECT_TRUE(is_odbc_url("ODBC://DSN=x"));
    EXPECT_FALSE(is_odbc_url(pg));
    EXPECT_FALSE(is_odbc_url("odbcx://DSN=x"));
}

TEST(Registry, ConcurrentRegistrationsGetDistinctNamesAndLeaveNothing) {
    const std::size_t before = registered_session_count();
    constexpr int kThreads = 8, kRounds = 200;
    std::vector<std::vector<std::string>> names(kThreads);
    std::atomic<int> erased{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) names[t].push_back(register_session(WithDialect("sqlite")));
            for (const auto& name : names[t]) erased += unregister_session(name) ? 1 : 0;
            for (const auto& name : names[t]) erased -= unregister_session(name) ? 1 : 0;
        });
    for (auto& thread : threads) thread.join();
    std::set<std::string> distinct;
    for (const auto& list : names) distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kRounds));
    EXPECT_EQ(erased.load(), kThreads * kRounds);
    EXPECT_EQ(registered_session_count(), before);
}

// dbi.ini beside this test executable, loaded directly.
class ConfigFile : public ::testing::Test {
protected:
    void TearDown() override { DbiIni::Remove(); }
    // Writes and loads the file; returns what was printed.
    std::string Load(const std::string& text) {
        DbiIni::Write(text);
        StdoutCapture capture;
        {
            std::lock_guard<std::mutex> lock(ConfigMutex());
            load_config();
        }
        return capture.Finish();
    }
};

TEST_F(ConfigFile, ReadsUrlsSizesAndTheOdbcEncoding) {
    EXPECT_EQ(Load("; comment\n# comment\n\n[default]\nodbc_sql_encoding = GBK\n"
                   "[DB:Orders]\n  URL = sqlite:orders.db  \nmaxFieldSize=4096\n"),
              "");
    EXPECT_EQ(config_url("orders"), "sqlite:orders.db");
    EXPECT_EQ(config_url("ORDERS"), "sqlite:orders.db");
    EXPECT_EQ(config_max_field_size("orders"), 4096u);
    EXPECT_EQ(config_url("other"), "");
    EXPECT_EQ(config_max_field_size("other"), DEFAULT_MAX_FIELD_SIZE);
    EXPECT_EQ(odbc_sql_encoding(), "GBK");

    EXPECT_EQ(Load("[db:orders]\nurl=sqlite:new.db\n"), "");
    EXPECT_EQ(config_url("orders"), "sqlite:new.db");
    EXPECT_EQ(config_max_field_size("orders"), DEFAULT_MAX_FIELD_SIZE);
    EXPECT_EQ(odbc_sql_encoding(), "UTF-8");
}

TEST_F(ConfigFile, SizesAreWholeUnsignedNumbers) {
    struct Case {
        const char* value;
        uint64_t expected;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", DEFAULT_MAX_FIELD_SIZE},
        {"abc", DEFAULT_MAX_FIELD_SIZE},
        {"12x", DEFAULT_MAX_FIELD_SIZE},
        {"-1", DEFAULT_MAX_FIELD_SIZE},
        {"+1", DEFAULT_MAX_FIELD_SIZE},
        {"1 2", DEFAULT_MAX_FIELD_SIZE},
        {"0x10", DEFAULT_MAX_FIELD_SIZE},
    };
    for (const auto& c : cases) {
        Load(std::string("[db:x]\nmaxFieldSize=") + c.value + "\n");
        EXPECT_EQ(config_max_field_size("x"), c.expected) << c.value;
    }
}

TEST_F(ConfigFile, AParseErrorKeepsTheLastGoodConfiguration) {
    Load("[db:kept]\nurl=sqlite:kept.db\n[default]\nodbc_sql_encoding=GBK\n");
    const std::string path = DbiIni::Path().string();
    struct Case {
        const char* text;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {"[db:kept\nurl=x\n", "parse " + path + " error:" + path + "(1): unmatched '['"},
        {"[db:kept]\nurl\n", "parse " + path + " error:" + path + "(2): '=' character not found in line"},
        {"[db:kept]\n=x\n", "parse " + path + " error:" + path + "(2): key expected"},
        {"[db:kept]\nurl=a\nURL=b\n", "parse " + path + " error:" + path + "(3): duplicate key name"},
        {"[db:kept]\nurl=a\n[DB:KEPT]\nurl=b\n", "parse " + path + " error:" + path + "(3): duplicate section name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Load(c.text), c.printed);
        StdoutCapture again;  // the lookup parses the newer file once more
        EXPECT_EQ(config_url("kept"), "sqlite:kept.db");
        EXPECT_EQ(again.Finish(), c.printed);
        EXPECT_EQ(odbc_sql_encoding(), "GBK");
    }
}

TEST_F(ConfigFile, ReloadsOnlyWhenTheFileGetsNewer) {
    Load("[db:a]\nurl=sqlite:first.db\n");
    EXPECT_EQ(config_url("a"), "sqlite:first.db");
    DbiIni::Write("[db:a]\nurl=sqlite:second.db\n");  // newer
    EXPECT_EQ(config_url("a"), "sqlite:second.db");

    // Same content length, time set back: not newer, not read.
    const auto path = DbiIni::Path();
    const auto seen = std::filesystem::last_write_time(path);
    DbiIni::Write("[db:a]\nurl=sqlite:third..db\n");
    std::filesystem::last_write_time(path, seen);
    EXPECT_EQ(config_url("a"), "sqlite:second.db");

    // Removed: the last configuration stays.
    DbiIni::Remove();
    EXPECT_EQ(config_url("a"), "sqlite:second.db");
}

TEST_F(ConfigFile, ABadFileIsParsedAgainOnEveryUrlLookup) {
    Load("[db:a]\nurl=sqlite:a.db\n");
    DbiIni::Write("[db:a\n");
    for (int i = 0; i < 3; ++i) {
        StdoutCapture capture;
        EXPECT_EQ(config_url("a"), "sqlite:a.db");
        EXPECT_EQ(capture.Finish().rfind("parse ", 0), 0u);
    }
    // Only the URL lookup checks the file.
    StdoutCapture capture;
    EXPECT_EQ(config_max_field_size("a"), DEFAULT_MAX_FIELD_SIZE);
    EXPECT_EQ(capture.Finish(), "");
}

}  // namespace
}  // namespace dbi
