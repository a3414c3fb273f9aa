// Opening, checking and closing sessions through the host, on every backend.
#include <string>
#include <vector>

#include "session_fixture.h"

namespace dbi::test {
namespace {

using OpenTest = SessionTest;

TEST_F(OpenTest, OpensAUrlAndNamesTheSession) {
    TObject* handle = open();
    ASSERT_NE(handle, nullptr);
    EXPECT_GT(NumberOf(nameOf(handle)), 0) << nameOf(handle);
    EXPECT_EQ(TestHost::Text(host().member(handle, "connector")), backend().connector);
    EXPECT_EQ(TestHost::Text(host().member(handle, "dialect")), backend().dialect);

    auto check = host().call("dbi_check", {handle});
    EXPECT_EQ(check.rc, 1);
    EXPECT_EQ(check.status(), 0) << check.message();
    ASSERT_NE(check.payload(), nullptr);
    EXPECT_EQ(check.payload()->type, ZT_INT);
    EXPECT_EQ(+check.payload()->v.i, 1);
}

TEST_F(OpenTest, NumbersGrowAndAreNeverGivenAgain) {
    TObject* first = open();
    const std::string firstName = nameOf(first);
    EXPECT_EQ(close(first), 1);
    TObject* second = open();
    EXPECT_EQ(NumberOf(nameOf(second)), NumberOf(firstName) + 1);
    TObject* third = open();
    EXPECT_EQ(NumberOf(nameOf(third)), NumberOf(firstName) + 2);
}

TEST_F(OpenTest, ClosingTwiceErasesOnceAndPrefixesTwice) {
    TObject* handle = open();
    const std::string name = nameOf(handle);
    EXPECT_EQ(close(handle), 1);
    EXPECT_EQ(nameOf(handle), "DELETED:" + name);
    EXPECT_EQ(close(handle), 0);
    EXPECT_EQ(nameOf(handle), "DELETED:DELETED:" + name);
}

TEST_F(OpenTest, WideAndByteStringsAreUrlsToo) {
    const std::string& url = backend().url;
    for (TObject* argument : {host().wstr(std::u16string(url.begin(), url.end())), host().bytes(url)}) {
        auto r = host().call("dbi_session", {argument});
        EXPECT_EQ(r.status(), 0) << r.message();
    }
}

TEST_F(OpenTest, AUrlNothingCanOpenIsReportedWithTheUrl) {
    auto r = session("nosuchscheme://somewhere");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.status(), -1);
    EXPECT_EQ(r.message(), "can't create dbi session for nosuchscheme://somewhere: unknown scheme 'nosuchscheme', "
                           "write sqlite:PATH, postgresql://user:password@host:port/dbname, "
                           "mysql://user:password@host:port/dbname or odbc://CONNECTION-STRING");
}

TEST_F(OpenTest, AWrongPasswordIsReportedMasked) {
    const std::string wrong = "Wr0ngPassw0rd";
    const std::string url = WithWrongPassword(backend(), wrong);
    if (url.empty()) GTEST_SKIP() << backend().name << " has no password to get wrong";
    auto r = session(url);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.status(), 0);
    EXPECT_FALSE(r.message().empty());
    EXPECT_EQ(r.message().find(wrong), std::string::npos) << r.message();
    EXPECT_EQ(r.message().find(PasswordOf(backend())), std::string::npos) << r.message();
}

TEST_F(OpenTest, AnUnopenableUrlWithAPasswordIsShownMasked) {
    const std::string url = "nosuchscheme://app:Hunter2Secret@127.0.0.1:1/shop";
    auto r = session(url);
    EXPECT_EQ(r.status(), -1);
    EXPECT_EQ(r.message().rfind("can't create dbi session for ", 0), 0u) << r.message();
    EXPECT_EQ(r.message().find("Hunter2Secret"), std::string::npos) << r.message();
}

TEST_F(OpenTest, AConnectionRefusedNamesNoPassword) {
    struct Case {
        const char* url;
    };
    const std::vector<Case> cases = {
        {"postgresql://app:Hunter2Secret@127.0.0.1:1/shop"},
        {"mysql://app:Hunter2Secret@127.0.0.1:1/shop"},
        {"odbc://Driver={NoSuchDriver};Server=127.0.0.1;UID=app;PWD=Hunter2Secret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto r = session(c.url);
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(r.status(), 0);
        EXPECT_EQ(r.message().find("Hunter2Secret"), std::string::npos) << r.message();
    }
}

}  // namespace
}  // namespace dbi::test
