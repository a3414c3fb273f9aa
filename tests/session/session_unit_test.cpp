// The session layer linked directly: masking, the registry and dbi.ini
// parsing, without a database server.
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
        // On a line of its own: a script's output goes on after it.
        EXPECT_EQ(Load(c.text), c.printed + "\n");
        StdoutCapture again;  // the lookup parses the newer file once more
        EXPECT_EQ(config_url("kept"), "sqlite:kept.db");
        EXPECT_EQ(again.Finish(), c.printed + "\n");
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
