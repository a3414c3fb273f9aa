// The test host, driven against the fake plug-in built beside these tests.
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>

#include "kernel_fixture.h"
#include "test_host.h"

namespace zornkrnl_test {
namespace {

using dbi::test::ExprTree;
using dbi::test::HostTest;
using dbi::test::TestHost;

// Points the shared HostTest fixture at the fake plug-in, so every test in this file runs against
// that module.
class FakeHostTest : public HostTest {
protected:
    std::string pluginPath() const override { return FAKE_PLUGIN_PATH; }
};

TEST_F(FakeHostTest, LoadsOnceAndKeepsTheRegistrationOrder) {
    // The fake plug-in's init result is expected to be 1, and its functions are listed in the
    // order it registered them.
    EXPECT_EQ(host().initResult(), 1);
    EXPECT_EQ(host().registeredNames(), (std::vector<std::string>{"fake_echo", "fake_handle"}));
    EXPECT_TRUE(host().hasFunction("fake_handle"));
    // A name the fake module never registered is not reported as a function.
    EXPECT_FALSE(host().hasFunction("dbi_exec"));
    TestHost second(FAKE_PLUGIN_PATH);  // same module, no second PKG_Init
    // The second host sees the same two registrations without registering anything again.
    EXPECT_EQ(second.registeredNames().size(), 2u);
    // An unknown function name throws invalid_argument instead of producing a failed call.
    EXPECT_THROW(host().call("no_such_function"), std::invalid_argument);
}

TEST_F(FakeHostTest, CallsPassArgumentsAndReturnTheResult) {
    // The explicit length of 3 keeps the embedded NUL, and the echo must return it unchanged as
    // the message.
    auto r = host().call("fake_echo", {host().str(std::string("a\0b", 3)), host().integer(9)});
    EXPECT_EQ(r.rc, 1);
    ASSERT_TRUE(r.isTable());
    EXPECT_EQ(r.status(), 0);
    EXPECT_EQ(r.message(), std::string("a\0b", 3));
    // Key 2 of the echoed table holds 2, the number of arguments passed.
    EXPECT_EQ(Zorn_AsInt(r.at(2)), 2);

    // Rejected calls leave the given result as it was.
    TObject* result = host().integer(77);
    // A call with no arguments and a caller-supplied result: rc 0 marks the rejection, and the
    // result must still be the integer 77.
    auto rejected = host().call("fake_echo", {}, result);
    EXPECT_EQ(rejected.rc, 0);
    EXPECT_EQ(result->type, ZT_INT);
    // Unary plus turns the union member into a plain value before EXPECT_EQ takes it.
    EXPECT_EQ(+result->v.i, 77);
}

TEST_F(FakeHostTest, ValuesOfEveryKind) {
    // Keys mix integers and strings, and the seven values are all of different kinds, including a
    // nested array and a nil.
    TObject* t = host().table({{0, 1}, {1, int64_t{1} << 40}, {"real", 2.5}, {"text", "x"},
                               {"wide", std::u16string(u"\u4E2D")}, {"nested", host().array({"a", "b"}, 1)},
                               {"nil", nullptr}});
    EXPECT_EQ(TestHost::Count(t), 7);
    // The int64_t value, 1 << 40 = 1099511627776, is stored as ZT_INT64.
    EXPECT_EQ(TestHost::Get(t, 1)->type, ZT_INT64);
    EXPECT_EQ(TestHost::Text(TestHost::Get(t, "text")), "x");
    EXPECT_EQ(TestHost::Get(t, "wide")->type, ZT_WSTRING);
    // The array built with a second argument of 1 starts its keys at 1, so "b" sits at key 2; the
    // Describe call below builds one without it, and its keys start at 0.
    EXPECT_EQ(TestHost::Text(TestHost::Get(TestHost::Get(t, "nested"), 2)), "b");
    EXPECT_EQ(TestHost::Get(t, "nil")->type, ZT_NIL);
    EXPECT_EQ(TestHost::Describe(host().array({1, "x"})), "{0: 1, 1: \"x\"}");

    // The string_view carries a length of 5, so the NUL and the trailing x are kept in the string
    // object.
    TObject* so = host().strobj(std::string_view("key\0x", 5));
    ASSERT_EQ(so->type, ZT_STROBJ);
    EXPECT_EQ(TestHost::Text(so), std::string("key\0x", 5));
    // Two bytes of binary data, the first one a NUL, keep their full length.
    EXPECT_EQ(+host().bytes(std::string("\0\1", 2))->len, 2);
    EXPECT_EQ(Zorn_WStringLen(host().wstr(u"ab")), 2);
    EXPECT_EQ(+host().real(0.5)->v.d, 0.5);
    EXPECT_EQ(host().int64(-1)->type, ZT_INT64);
}

TEST_F(FakeHostTest, HandleMembersThroughTheHost) {
    // fake_handle returns a handle named after its argument; the lookups below read, write and get
    // refused through the host.
    auto r = host().call("fake_handle", {host().str("first")});
    ASSERT_EQ(r.rc, 1);
    TObject* handle = r.payload();
    ASSERT_TRUE(Zorn_AnyCheck(handle));
    // NAME and name reach the same member, so member lookups here ignore letter case.
    EXPECT_EQ(TestHost::Text(host().member(handle, "NAME")), "first");
    EXPECT_TRUE(host().setMember(handle, "name", host().str("second")));
    EXPECT_EQ(TestHost::Text(host().member(handle, "name")), "second");
    // An unknown member reads as nullptr, not as a nil value.
    EXPECT_EQ(host().member(handle, "unknown"), nullptr);
    // live can be read, but setMember refuses it and returns false, and its value stays 1.
    EXPECT_FALSE(host().setMember(handle, "live", host().integer(1)));
    EXPECT_EQ(Zorn_AsInt(host().member(handle, "live")), 1);
}

TEST_F(FakeHostTest, HandlesAreDestroyedWithTheirLastValue) {
    {
        // Leaving this scope drops only the local call result; the host keeps the result value and
        // the copy until release().
        auto first = host().call("fake_handle", {host().str("kept")});
        // The copy is a second value holding the same handle, so the handle lasts until both are
        // gone.
        host().copy(first.payload());
        // live counts the handles still alive, which here is only the one just created.
        EXPECT_EQ(Zorn_AsInt(host().member(first.payload(), "live")), 1);
    }
    host().release();  // the result and the copy go, and with them the handle
    auto r = host().call("fake_handle", {host().str("probe")});
    // If the kept handle had survived release(), live would read 2 when the probe is made.
    EXPECT_EQ(Zorn_AsInt(host().member(r.payload(), "live")), 1) << "the earlier handle was destroyed";
}

TEST_F(FakeHostTest, CallFunctionRequestsReachCallbacksByName) {
    std::vector<std::string> seen;
    // Registers a callback that the plug-in can reach by name; it records its first argument and
    // the count, writes "answered" into the result and returns 1.
    host().onCall("listener", [&](TObject* args, int32_t count, TObject* result) {
        seen.push_back(TestHost::Text(&args[0]) + "/" + std::to_string(count));
        Zorn_SetString(host().context(), result, "answered");
        return 1;
    });
    // The second argument names the callback to request, and the echo passes it the first argument
    // alone, which gives "arg/1".
    auto r = host().call("fake_echo", {host().str("arg"), host().str("listener")});
    EXPECT_EQ(seen, std::vector<std::string>{"arg/1"});
    // Key 3 reports whether a callback answered with 1, and key 4 carries what the callback wrote
    // into the result.
    EXPECT_EQ(Zorn_AsInt(r.at(3)), 1);
    EXPECT_EQ(TestHost::Text(r.at(4)), "answered");

    // A name with no registered callback reaches nothing, so key 3 is 0.
    auto unknown = host().call("fake_echo", {host().str("arg"), host().str("nobody")});
    EXPECT_EQ(Zorn_AsInt(unknown.at(3)), 0);
    // After removeCall the same name behaves as unknown, and seen keeps its single entry.
    host().removeCall("listener");
    auto removed = host().call("fake_echo", {host().str("arg"), host().str("listener")});
    EXPECT_EQ(Zorn_AsInt(removed.at(3)), 0);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(FakeHostTest, ExpressionsReachVariablesOfTheirFrame) {
    // pushFrame returns a token that popFrame takes back; the frames here are popped in reverse
    // order of their pushes.
    const int32_t script = host().pushFrame(3);
    Zorn_SetString(host().context(), host().var(2), "before");
    ExprTree tree;
    // The expression records the frame base that is current when it is made, so it keeps pointing
    // at the script frame's variables.
    TObject* e = host().expr(tree.node(ZN_ANNOTATE, ExprTree::var(2)));
    EXPECT_EQ(e->v.expr->frame_base, host().frameBase());

    const int32_t inner = host().pushFrame(5);  // the call runs deeper than the script frame
    // The call runs with the inner frame on top, yet the expression resolves var 2 through its own
    // base: it reads "before", and the fake echo writes "seen" back.
    auto r = host().call("fake_echo", {e});
    host().popFrame(inner);
    EXPECT_EQ(TestHost::Text(r.payload()), "before");
    EXPECT_EQ(TestHost::Text(host().var(2)), "seen") << "the plug-in wrote the script's variable";
    host().popFrame(script);
}

TEST_F(FakeHostTest, ExpressionTreesKeepTheirLiterals) {
    ExprTree tree;
    // ExprTree::none() leaves the argument item's first operand empty, and its second holds the
    // literal 10.
    ExprNode* args = tree.node(ZN_ARGITEM, ExprTree::none(), ExprTree::integer(10));
    ExprNode* call = tree.node(ZN_CALL, ExprTree::of(tree.node(ZN_NAME, ExprTree::of(tree.ident("limit")))),
                               ExprTree::of(args));
    ExprNode* wide = tree.node(ZN_TARGET, ExprTree::of(call), tree.wtext(u"\u4E2D"), ExprTree::wideExtra(u"\u4E2D"));
    // The call's a operand is the name node, whose own a operand holds the identifier text.
    EXPECT_EQ(std::string(call->a.u.node->a.u.node->a.u.str), "limit");
    // The call's b operand is the argument item, whose b operand holds the integer literal.
    EXPECT_EQ(call->b.u.node->b.u.i, 10);
    EXPECT_EQ(wide->b.tag, ZOP_WSTRING);
    EXPECT_EQ(wide->b.u.wstr[0], 0x4E2D);
    // For this text of one UTF-16 unit, the extra field set by wideExtra is expected to be 2.
    EXPECT_EQ(wide->extra, 2);
}

// The leak check itself: a fixture run that leaves a value behind fails.
class LeakCheck : public FakeHostTest {
public:
    // gtest's Test declares TestBody pure virtual, so an empty one makes the fixture
    // constructible; the wrappers expose the protected SetUp, TearDown and host().
    void TestBody() override {}
    void RunSetUp() { SetUp(); }
    void RunTearDown() { TearDown(); }
    TestHost& Host() { return host(); }
};

void LeakOneTableThroughTheFixture() {
    // Runs the fixture by hand, outside gtest's runner, so that the failure its teardown reports
    // can be observed.
    LeakCheck fixture;
    fixture.RunSetUp();
    // Made between SetUp and TearDown, this table raises the objects counter that the teardown
    // compares.
    TObject* leaked = Zorn_NewHash(fixture.Host().context(), 0);
    fixture.RunTearDown();
    // The table is freed only after the teardown, so the leak is seen and nothing outlives this
    // function.
    Zorn_FreeObj(leaked);
}

TEST(TestHostLeakCheck, ALeftoverValueFailsTheTestNamingTheCounter) {
    // EXPECT_NONFATAL_FAILURE cannot refer to local variables, so the fixture run lives in a free
    // function; the check passes only if exactly one nonfatal failure containing this text is
    // reported.
    EXPECT_NONFATAL_FAILURE(LeakOneTableThroughTheFixture(), "host values leaked during the test: objects");
}

TEST(TestHostLeakCheck, StatsGrowthNamesOnlyWhatGrew) {
    const ZornStats before{10, 2, 1, 0};
    // Equal stats give an empty string.
    EXPECT_EQ(dbi::test::StatsGrowth(before, before), "");
    // A counter that fell, from 10 to 9, is not growth and is not named.
    EXPECT_EQ(dbi::test::StatsGrowth(before, ZornStats{9, 2, 1, 0}), "");
    // Only the first and fourth counters grew, so only heap blocks and handles are named, each
    // with its old value, new value and difference.
    EXPECT_EQ(dbi::test::StatsGrowth(before, ZornStats{12, 2, 1, 1}), "heap blocks 10 -> 12 (+2), handles 0 -> 1 (+1)");
}

}  // namespace
}  // namespace zornkrnl_test
