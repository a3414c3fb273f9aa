// Database names from dbi.ini beside the host executable.
//
// The plug-in finds dbi.ini only if it exists when the plug-in starts, so
// this executable writes one before the first test loads the plug-in; each
// test then writes its own version with a later modification time.
#include <memory>
#include <string>
#include <vector>

#include "session_fixture.h"

namespace dbi::test {
namespace {

class IniEnvironment : public ::testing::Environment {
public:
    void SetUp() override { DbiIni::Write("; written before the plug-in starts\n"); }
    void TearDown() override { DbiIni::Remove(); }
};

const auto* const kIniEnvironment = ::testing::AddGlobalTestEnvironment(std::make_unique<IniEnvironment>().release());

class ConfigTest : public SessionTest {
protected:
    void TearDown() override {
        // An empty file: the next test starts from no names at all.
        DbiIni::Write("");
        SessionTest::TearDown();
    }
    // The maximum field size a session shows; only ODBC sessions keep one.
    void ExpectFieldSize(TObject* handle, int64_t expected) {
        TObject* size = host().member(handle, "maxfieldsize");
        if (!backend().isOdbc()) {
            EXPECT_EQ(size, nullptr);
            return;
        }
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(Zorn_AsInt64(size), expected);
    }
};

TEST_F(ConfigTest, OpensAConfiguredName) {
    DbiIni::Write("[db:shop]\nurl = " + backend().url + "\n");
    TObject* handle = open("shop");
    EXPECT_EQ(TestHost::Text(host().member(handle, "connector")), backend().connector);
    ExpectFieldSize(handle, 104857600);
}

TEST_F(ConfigTest, SectionAndKeyNamesIgnoreCase) {
    DbiIni::Write("[DB:Orders]\nURL=" + backend().url + "\nMAXFIELDSIZE=2048\n");
    for (const char* name : {"orders", "ORDERS", "Orders"}) {
        SCOPED_TRACE(name);
        TObject* handle = open(name);
        EXPECT_EQ(TestHost::Text(host().member(handle, "connector")), backend().connector);
        ExpectFieldSize(handle, 2048);
    }
}

TEST_F(ConfigTest, FieldSizeTakesOnlyWholeUnsignedNumbers) {
    struct Case {
        const char* value;
        int64_t expected;
    };
    const std::vector<Case> cases = {
        {"4096", 4096},          {"  8192  ", 8192},     {"abc", 104857600},
        {"12x", 104857600},      {"-5", 104857600},      {"", 104857600},
        {"18446744073709551616", 104857600},  // one past 64 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("maxFieldSize=") + c.value);
        DbiIni::Write("[db:sized]\nurl=" + backend().url + "\nmaxFieldSize=" + c.value + "\n");
        ExpectFieldSize(open("sized"), c.expected);
    }
}

TEST_F(ConfigTest, AnEmptyConfiguredUrlLeavesTheNameAsUrl) {
    DbiIni::Write("[db:nowhere]\nurl=\n");
    auto r = session("nowhere");
    EXPECT_EQ(r.status(), -1);
    EXPECT_EQ(r.message(), "can't create dbi session for nowhere: it is no URL, and " + DbiIni::Path().string() +
                               " has no section [db:nowhere] with a url");
}

TEST_F(ConfigTest, ANameWithADotNeverMatches) {
    DbiIni::Write("[db:a.b]\nurl=" + backend().url + "\n");
    auto r = session("a.b");
    EXPECT_EQ(r.status(), -1);
    EXPECT_EQ(r.message(), "can't create dbi session for a.b: it is no URL, and " + DbiIni::Path().string() +
                               " has no section [db:a.b] with a url");
}

TEST_F(ConfigTest, SeesEditsWithoutARestart) {
    DbiIni::Write("[db:one]\nurl=" + backend().url + "\n");
    open("one");
    EXPECT_EQ(session("two").message(), "can't create dbi session for two: it is no URL, and " +
                                         DbiIni::Path().string() + " has no section [db:two] with a url");

    DbiIni::Write("[db:one]\nurl=nosuchscheme://one\n[db:two]\nurl=" + backend().url + "\n");
    auto one = session("one");
    EXPECT_EQ(one.status(), -1);
    // The URL, not the name (followed by what to write instead of the scheme).
    EXPECT_EQ(one.message().rfind("can't create dbi session for nosuchscheme://one: ", 0), 0u) << one.message();
    open("two");
}

TEST_F(ConfigTest, AFailureShowsTheConfiguredUrlMasked) {
    DbiIni::Write("[db:guarded]\nurl=nosuchscheme://app:Hunter2Secret@127.0.0.1:1/shop\n");
    auto r = session("guarded");
    EXPECT_EQ(r.status(), -1);
    EXPECT_EQ(r.message().rfind("can't create dbi session for nosuchscheme://app:", 0), 0u) << r.message();
    EXPECT_EQ(r.message().find("Hunter2Secret"), std::string::npos) << r.message();
}

TEST_F(ConfigTest, AParseErrorIsPrintedOnEveryLookupUntilFixed) {
    const std::string good = "[db:kept]\nurl=" + backend().url + "\n";
    DbiIni::Write(good);
    open("kept");

    struct Case {
        const char* why;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"unmatched '['", good + "[db:broken\n"},
        {"'=' character not found in line", good + "just words\n"},
        {"duplicate key name", good + "URL=again\n"},
        {"duplicate section name", good + "[DB:KEPT]\nurl=again\n"},
    };
    const std::string path = DbiIni::Path().string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DbiIni::Write(c.text);
        for (int lookup = 0; lookup < 2; ++lookup) {
            StdoutCapture capture;
            TObject* handle = open("kept");  // the last good configuration stays in force
            const std::string printed = capture.Finish();
            EXPECT_EQ(printed.rfind("parse " + path + " error:", 0), 0u) << printed;
            EXPECT_NE(printed.find(c.why), std::string::npos) << printed;
            EXPECT_EQ(close(handle), 1);
        }
    }
    DbiIni::Write(good + "[db:more]\nurl=" + backend().url + "\n");
    StdoutCapture capture;
    open("more");
    EXPECT_EQ(capture.Finish(), "");
}

}  // namespace
}  // namespace dbi::test
