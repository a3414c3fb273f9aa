// The calling convention every function shares, which no database server
// takes part in: arguments of the wrong number or kind are rejected with
// the result left untouched, and a closed session handle, or a handle of
// another type, finds no session.
// The sessions here are SQLite databases in memory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_host.h"

namespace dbi::test {
namespace {

const char* const kUrl = "sqlite::memory:";

// Opens sessions through the plug-in's own dbi_session; HostTest supplies the host.
class CallingConvention : public HostTest {
protected:
    TObject* open() {
        auto opened = host().call("dbi_session", {host().str(kUrl)});
        // EXPECT rather than ASSERT, since ASSERT_* only works in functions returning void;
        // callers assert that the payload is not null.
        EXPECT_EQ(opened.status(), 0) << opened.message();
        return opened.payload();
    }
};

// Each case passes the wrong number of arguments or one of the wrong kind; the call must return rc
// 0 and leave the supplied result at 77.
TEST_F(CallingConvention, RejectedArgumentsLeaveTheResultUntouched) {
    TObject* live = open();
    ASSERT_NE(live, nullptr);
    TObject* url = host().str(kUrl);
    TObject* number = host().integer(3);
    // Among the cases, dbi_exec and dbi_exec_direct refuse a string where the session handle goes
    // and an integer where the SQL text goes.
    const struct {
        const char* function;
        std::vector<const TObject*> args;
    } cases[] = {
        {"dbi_session", {}},
        {"dbi_session", {number}},
        {"dbi_session", {host().table()}},
        {"dbi_pool", {host().str("p")}},
        {"dbi_pool", {host().str("p"), number}},
        {"dbi_pool", {number, url}},
        {"dbi_pool", {host().str("p"), url, host().str("1")}},
        {"dbi_pool", {host().str("p"), url, number, host().str("2")}},
        {"dbi_pool", {host().str("p"), url, number, number, host().nil()}},
        {"dbi_pool_session", {}},
        {"dbi_pool_session", {number}},
        {"dbi_check", {}},
        {"dbi_check", {url}},
        {"dbi_close", {}},
        {"dbi_close", {number}},
        {"dbi_exec", {}},
        {"dbi_exec", {live}},
        {"dbi_exec", {live, host().integer(1)}},
        {"dbi_exec", {host().str("x"), host().str("SELECT 1")}},
        {"dbi_exec_direct", {}},
        {"dbi_exec_direct", {live}},
        {"dbi_exec_direct", {live, host().integer(1)}},
        {"dbi_exec_direct", {host().str("SELECT 1"), host().str("SELECT 1")}},
        {"dbi_trans_begin", {}},
        {"dbi_trans_begin", {host().str("not a handle")}},
        {"dbi_trans_begin", {host().integer(1), live}},
        {"dbi_commit", {}},
        {"dbi_commit", {host().str("not a handle")}},
        {"dbi_commit", {host().integer(1), live}},
        {"dbi_rollback", {}},
        {"dbi_rollback", {host().str("not a handle")}},
        {"dbi_rollback", {host().integer(1), live}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " with " + std::to_string(c.args.size()) + " arguments");
        // Each case gets a fresh result, so a case that wrote into it cannot hide a failure in the
        // next one.
        TObject* result = host().integer(77);
        EXPECT_EQ(host().call(c.function, c.args, result).rc, 0);
        // Describe gives "77" only if neither the type nor the contents changed.
        EXPECT_EQ(TestHost::Describe(result), "77");
    }
}

TEST_F(CallingConvention, AClosedHandleFindsNoSession) {
    TObject* other = open();  // open throughout: a closed handle must not find another session
    TObject* handle = open();
    ASSERT_NE(other, nullptr);
    ASSERT_NE(handle, nullptr);
    // Members a SQLite session has, read while it is open (maxfieldsize is
    // ODBC's alone, refused here either way).
    const char* const sqliteMembers[] = {"connector", "dialect", "autocommit", "lastrowid"};
    // Each of these members reads as non-null while the session is open.
    for (const char* member : sqliteMembers) EXPECT_NE(host().member(handle, member), nullptr) << member;
    // Closing the session gives 1 as the result value.
    ASSERT_EQ(TestHost::Describe(host().call("dbi_close", {handle}).value), "1");
    const std::string notFound = "can't found db session";
    const struct {
        const char* function;
        std::vector<const TObject*> args;
        int32_t status;
        std::string message;
    } cases[] = {
        {"dbi_exec", {handle, host().str("SELECT 1")}, 1, notFound},
        {"dbi_exec_direct", {handle, host().str("SELECT 1")}, 1, notFound},
        {"dbi_trans_begin", {handle}, 1, notFound},
        {"dbi_commit", {handle}, 1, notFound},
        {"dbi_rollback", {handle}, 1, notFound},
        {"dbi_check", {handle}, -1, std::string("can't found session ") + Zorn_AsString(handle)},
    };
    // Every call returns rc 1 and reports the failure in the result's status and message;
    // dbi_check uses status -1 and names the handle's string form.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        auto r = host().call(c.function, c.args);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.status(), c.status);
        EXPECT_EQ(r.message(), c.message);
    }

    // Once the session is closed, every listed member reads as null, including those the open
    // session answered.
    for (const char* listed : {"maxfieldsize", "connector", "dialect", "autocommit", "lastrowid"})
        EXPECT_EQ(host().member(handle, listed), nullptr) << listed;
    // Writes are refused whether or not the member name is known.
    for (const char* name : {"autocommit", "foo", "connector"})
        EXPECT_FALSE(host().setMember(handle, name, host().integer(1))) << name;
    // The other session is still open and closes normally.
    EXPECT_EQ(TestHost::Describe(host().call("dbi_close", {other}).value), "1");
}


// Handle types of the test's own whose names differ from "dbisession" by a
// letter, with a payload that looks like a session payload and even carries
// a registered name.
struct Impostor {
    // The payload is deleted through an Impostor pointer in impostor_destroy.
    virtual ~Impostor() = default;
    // Set below to a real session's registry name.
    std::string name;
};

// Hands the host an owning raw pointer, which impostor_destroy takes back.
void* impostor_create() { return std::make_unique<Impostor>().release(); }
// The temporary unique_ptr deletes the payload at the end of the statement.
void impostor_destroy(void*, void* payload) { std::unique_ptr<Impostor>(static_cast<Impostor*>(payload)); }
// Answers no property request.
int impostor_property(ZContext*, TObject*, const char*, void*, void*, TObject*, int) { return 0; }

// Registers two handle types, one letter short of and one letter past "dbisession", whose payloads
// carry a real session's name.
TEST_F(CallingConvention, AHandleOfAnotherTypeIsNoSession) {
    TObject* real = open();
    ASSERT_NE(real, nullptr);
    const std::string name = TestHost::Text(host().member(real, "name"));  // an unlisted member: the registry name
    // The registry name starts with "dbsession$".
    ASSERT_EQ(name.rfind("dbsession$", 0), 0u) << name;
    for (const char* type : {"dbisessio", "dbisessions"}) {
        SCOPED_TRACE(type);
        Zorn_RegisterAnyMan(type, Zorn_NewAnyMan(type, &impostor_create, &impostor_destroy, &impostor_property,
                                                 nullptr, nullptr));
        // Creates a handle of the impostor type, whose payload comes from impostor_create.
        ZAny* any = Zorn_NewAny(host().context(), type, nullptr, nullptr);
        ASSERT_NE(any, nullptr);
        static_cast<Impostor*>(Zorn_GetDataFromAny(any))->name = name;
        TObject* impostor = host().nil();
        // Puts the handle into a value, the same form in which dbi_session returns a session.
        Zorn_SetTypeAny(host().context(), impostor, any);

        // dbi_check finds no session behind the impostor and reports -1.
        auto check = host().call("dbi_check", {impostor});
        EXPECT_EQ(check.status(), -1);
        EXPECT_EQ(check.message().rfind("can't found session ", 0), 0u) << check.message();
        for (const char* function : {"dbi_exec", "dbi_exec_direct", "dbi_trans_begin", "dbi_commit", "dbi_rollback"}) {
            auto r = host().call(function, {impostor, host().str("SELECT 1")});
            EXPECT_EQ(r.status(), 1) << function;
            EXPECT_EQ(r.message(), "can't found db session") << function;
        }

        TObject* result = host().integer(77);
        // dbi_close accepts the call with rc 1 but writes nothing into the result.
        auto closed = host().call("dbi_close", {impostor}, result);
        EXPECT_EQ(closed.rc, 1);
        EXPECT_EQ(TestHost::Describe(result), "77");
    }
    // The real session whose name the impostors copied is still found and closes normally.
    auto stillThere = host().call("dbi_check", {real});
    EXPECT_EQ(stillThere.status(), 0) << stillThere.message();
    EXPECT_EQ(TestHost::Describe(host().call("dbi_close", {real}).value), "1");
}

}  // namespace
}  // namespace dbi::test
