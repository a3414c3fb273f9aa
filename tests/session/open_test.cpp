// Opening, checking and closing sessions through the host, on every backend.
#include <memory>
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

// Handle types of the test's own whose names differ from "dbisession" by a
// letter, with a payload that looks like a session payload and even carries
// a registered name.
struct Impostor {
    virtual ~Impostor() = default;
    std::string name;
};

void* impostor_create() { return std::make_unique<Impostor>().release(); }
void impostor_destroy(void*, void* payload) { std::unique_ptr<Impostor>(static_cast<Impostor*>(payload)); }
int impostor_property(ZContext*, TObject*, const char*, void*, void*, TObject*, int) { return 0; }

TEST_F(OpenTest, AHandleOfAnotherTypeIsNoSession) {
    TObject* real = open();
    const std::string name = nameOf(real);
    for (const char* type : {"dbisessio", "dbisessions"}) {
        SCOPED_TRACE(type);
        Zorn_RegisterAnyMan(type, Zorn_NewAnyMan(type, &impostor_create, &impostor_destroy, &impostor_property,
                                                 nullptr, nullptr));
        ZAny* any = Zorn_NewAny(host().context(), type, nullptr, nullptr);
        ASSERT_NE(any, nullptr);
        static_cast<Impostor*>(Zorn_GetDataFromAny(any))->name = name;
        TObject* impostor = host().nil();
        Zorn_SetTypeAny(host().context(), impostor, any);

        auto check = host().call("dbi_check", {impostor});
        EXPECT_EQ(check.status(), -1);
        EXPECT_EQ(check.message().rfind("can't found session ", 0), 0u) << check.message();

        TObject* result = host().integer(77);
        auto closed = host().call("dbi_close", {impostor}, result);
        EXPECT_EQ(closed.rc, 1);
        EXPECT_EQ(result->type, ZT_INT);
        EXPECT_EQ(+result->v.i, 77);
    }
    auto stillThere = host().call("dbi_check", {real});
    EXPECT_EQ(stillThere.status(), 0) << stillThere.message();
    EXPECT_EQ(close(real), 1);
}

}  // namespace
}  // namespace dbi::test
