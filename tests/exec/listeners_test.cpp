// Execution listeners: registration through the plug-in as scripts call it,
// and RunListener (which only dbi_exec calls) against the plug-in's objects.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <zorn.h>

#include "exec/listeners.h"
#include "plugin/functions.h"
#include "test_host.h"

namespace dbi {
namespace {

using test::TestHost;

class Listeners : public test::HostTest {
protected:
    // A host function value, as a script passes `myfunc` without calling it.
    TObject* functionValue() {
        // Starts from a host nil object and retypes it in place, so every value made here points
        // at the same functionBody_ address, which the tests compare when a stored value comes
        // back.
        TObject* v = host().nil();
        v->type = ZT_FUNCTION;
        v->v.p = &functionBody_;
        return v;
    }

    // dbi_listen of the objects linked into this test (RunListener's registry).
    TObject* listen(const std::string& kind, TObject* listener) {
        // dbi_listen takes a contiguous argument array, so the kind and listener are byte-copied
        // into it with memcpy; the array shares whatever the host's objects point to.
        TObject args[2];
        std::memcpy(&args[0], host().str(kind), sizeof(TObject));
        std::memcpy(&args[1], listener, sizeof(TObject));
        TObject* result = host().nil();
        // A string kind with a string or function listener is accepted with return code 1; the
        // previous listener, or nil, lands in result.
        EXPECT_EQ(dbi_listen(host().context(), args, 2, result), 1);
        return result;
    }
    // Wraps a listener name as a host string, the form a script uses to name a function to call.
    TObject* listen(const std::string& kind, const std::string& name) { return listen(kind, host().str(name)); }

    // Only its address matters, as the pointer inside function values; the int itself is never
    // read.
    int functionBody_ = 0;
};

// The first call's answer is ignored because the registry keeps whatever an earlier test left
// there.
TEST_F(Listeners, ReplacingAListenerReturnsTheOldOne) {
    const std::string before = "before_execute";
    host().call("dbi_listen", {host().str(before), host().str("first")});  // whatever was there before
    // The kind is matched without regard to case: "BEFORE_Execute" replaces what "before_execute"
    // stored, so "first" comes back.
    auto second = host().call("dbi_listen", {host().str("BEFORE_Execute"), host().str("second")});
    EXPECT_EQ(second.rc, 1);
    EXPECT_EQ(TestHost::Describe(second.value), "\"first\"");

    TObject* fn = functionValue();
    // Storing a function value returns the string it replaced; the next replacement must hand the
    // function value back.
    auto stored = host().call("dbi_listen", {host().str(before), fn});
    EXPECT_EQ(TestHost::Describe(stored.value), "\"second\"");
    auto third = host().call("dbi_listen", {host().str(before), host().str("third")});
    // The unary + turns the packed type field into a plain int, since gtest's comparison binds its
    // arguments by reference.
    ASSERT_EQ(+third.value->type, ZT_FUNCTION) << "the stored value comes back";
    const void* returned = third.value->v.p;  // packed fields: compare copies
    const void* given = fn->v.p;
    // Equal pointers show the stored copy kept the function's pointer rather than a different
    // body.
    EXPECT_EQ(returned, given);

    // The other kind has a registry place of its own.
    host().call("dbi_listen", {host().str("after_execute"), host().str("later")});
    // After two registrations of after_execute, the second returns the first, so this kind has a
    // slot separate from before_execute.
    auto again = host().call("dbi_listen", {host().str("After_Execute"), host().str("later2")});
    EXPECT_EQ(TestHost::Describe(again.value), "\"later\"");
    // before_execute still holds "third", so the after_execute writes did not touch it.
    auto unchanged = host().call("dbi_listen", {host().str(before), host().str("fourth")});
    EXPECT_EQ(TestHost::Describe(unchanged.value), "\"third\"");
}

TEST_F(Listeners, WhatIsNotAKindOrAListenerChangesNothing) {
    host().call("dbi_listen", {host().str("before_execute"), host().str("kept")});
    const struct {
        const char* what;
        std::vector<const TObject*> args;
        int32_t rc;
    } cases[] = {
        {"no arguments", {}, 0},
        {"kind alone", {host().str("before_execute")}, 0},
        {"kind not a string", {host().integer(0), host().str("f")}, 0},
        {"a prefix of a kind", {host().str("before"), host().str("f")}, 0},
        {"a kind with more after it", {host().str("before_execute_x"), host().str("f")}, 0},
        {"another word", {host().str("during_execute"), host().str("f")}, 0},
        {"a listener that is a number", {host().str("before_execute"), host().integer(5)}, 1},
        {"a listener that is a table", {host().str("before_execute"), host().table()}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // result is preset to 77 so any write by dbi_listen would show up in the check below.
        TObject* result = host().integer(77);
        auto call = host().call("dbi_listen", c.args, result);
        // Missing arguments and any kind other than the two exact names give 0; a listener that is
        // neither a string nor a function gives 1, yet in every case result stays 77.
        EXPECT_EQ(call.rc, c.rc);
        EXPECT_EQ(TestHost::Describe(result), "77");
    }
    // "kept" returned here proves none of the refused or ignored calls replaced the stored
    // listener.
    auto last = host().call("dbi_listen", {host().str("before_execute"), host().str("next")});
    EXPECT_EQ(TestHost::Describe(last.value), "\"kept\"");
}

TEST_F(Listeners, RemoveAndCheckDoNothing) {
    host().call("dbi_listen", {host().str("before_execute"), host().str("stays")});
    // Both names answer 1 without writing result and without clearing the stored listener, which
    // "stays" confirms afterwards.
    for (const char* name : {"dbi_listen_remove", "dbi_listen_check"}) {
        TObject* result = host().integer(77);
        auto call = host().call(name, {host().str("before_execute")}, result);
        EXPECT_EQ(call.rc, 1);
        EXPECT_EQ(TestHost::Describe(result), "77");
    }
    auto next = host().call("dbi_listen", {host().str("before_execute"), host().str("x")});
    EXPECT_EQ(TestHost::Describe(next.value), "\"stays\"");
}

TEST_F(Listeners, ReplacedStoredValuesAreReleased) {
    // The fixture's leak check fails the test if a replaced copy stays.
    for (int i = 0; i < 3; ++i) listen("after_execute", functionValue());
    // Replacing the last function value with a string lets the fixture's leak check see that no
    // function copy is still held.
    listen("after_execute", "plain");
    // The same sequence through host().call, so function values passed the way scripts pass them
    // are released as well.
    for (int i = 0; i < 3; ++i) host().call("dbi_listen", {host().str("after_execute"), functionValue()});
    host().call("dbi_listen", {host().str("after_execute"), host().str("plain")});
}

TEST_F(Listeners, TheHookFlowsFromBeforeToAfter) {
    listen("before_execute", "on_before");
    listen("after_execute", "on_after");
    std::vector<std::string> seen;
    host().onCall("on_before", [&](TObject* args, int32_t count, TObject* result) {
        seen.push_back(std::to_string(count) + " " + TestHost::Describe(&args[0]) + " " +
                       TestHost::Describe(&args[1]) + " " + TestHost::Describe(&args[2]));
        // Whatever the before listener writes into its result becomes the hook passed on to later
        // listeners.
        Zorn_SetInt(host().context(), result, 42);
        return 1;
    });
    host().onCall("on_after", [&](TObject* args, int32_t count, TObject* result) {
        seen.push_back(std::to_string(count) + " " + TestHost::Describe(&args[2]));
        Zorn_SetString(host().context(), result, "done");
        return 1;
    });
    TObject* session = host().str("session stand-in");
    TObject* sql = host().str("SELECT ?");
    TObject* hook = host().nil();
    RunListener(host().context(), ListenerKind::BeforeExecute, session, sql, hook);
    EXPECT_EQ(TestHost::Describe(hook), "42");
    // The after listener sees 42, the before listener's result, as its third argument, and its own
    // "done" then replaces the hook.
    RunListener(host().context(), ListenerKind::AfterExecute, session, sql, hook);
    EXPECT_EQ(TestHost::Describe(hook), "\"done\"");
    EXPECT_EQ(seen, (std::vector<std::string>{"3 \"session stand-in\" \"SELECT ?\" nil", "3 42"}));
    EXPECT_EQ(TestHost::Describe(sql), "\"SELECT ?\"") << "the script's own argument is untouched";
}

TEST_F(Listeners, AFailedCallLeavesTheHook) {
    listen("before_execute", "fails");
    host().onCall("fails", [&](TObject*, int32_t, TObject* result) {
        Zorn_SetString(host().context(), result, "half-made");
        // Returning 0 marks the call as failed, so the "half-made" result must not reach the hook.
        return 0;
    });
    TObject* hook = host().str("kept");
    RunListener(host().context(), ListenerKind::BeforeExecute, host().nil(), host().str("x"), hook);
    EXPECT_EQ(TestHost::Describe(hook), "\"kept\"");
    // A name the host has no handler for fails the same way and also leaves "kept" in place.
    listen("before_execute", "unknown_to_the_host");  // the host answers 0 for it
    RunListener(host().context(), ListenerKind::BeforeExecute, host().nil(), host().str("x"), hook);
    EXPECT_EQ(TestHost::Describe(hook), "\"kept\"");
}

TEST_F(Listeners, StoredValuesAreKeptButNeverCalled) {
    listen("before_execute", functionValue());
    int calls = 0;
    host().onCall("anything", [&](TObject*, int32_t, TObject*) { return ++calls; });
    TObject* hook = host().integer(1);
    RunListener(host().context(), ListenerKind::BeforeExecute, host().nil(), host().str("x"), hook);
    // A stored function value causes no host call, and the hook keeps its value 1.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(TestHost::Describe(hook), "1");
    listen("before_execute", "plain");  // so the stored copy is released before the leak check
}

TEST_F(Listeners, AListenerThatExecutesRunsNoListenerItself) {
    listen("before_execute", "reentrant");
    int calls = 0;
    host().onCall("reentrant", [&](TObject* args, int32_t, TObject* result) {
        ++calls;
        // What the listener's own dbi_exec would do.
        TObject* innerHook = host().nil();
        // args[0] and args[1] are the session and SQL text, in the order the trace in
        // TheHookFlowsFromBeforeToAfter shows.
        RunListener(host().context(), ListenerKind::BeforeExecute, &args[0], &args[1], innerHook);
        Zorn_SetInt(host().context(), result, calls);
        return 1;
    });
    TObject* hook = host().nil();
    RunListener(host().context(), ListenerKind::BeforeExecute, host().nil(), host().str("x"), hook);
    // The nested RunListener did not call the listener again, so calls is 1 rather than growing
    // without end.
    EXPECT_EQ(calls, 1);
    RunListener(host().context(), ListenerKind::BeforeExecute, host().nil(), host().str("x"), hook);
    // A second outer run calls the listener again, and its result, calls = 2, becomes the hook.
    EXPECT_EQ(calls, 2) << "the guard ends with the listener";
    EXPECT_EQ(TestHost::Describe(hook), "2");
}

// Each thread has its own host context whose call-function entry counts.
std::atomic<int> g_threadCalls{0};
// Call-function entry for every thread's context: it counts each call in a shared atomic and
// always succeeds with result 1.
int CountingCall(const char*, ZContext* ctx, TObject*, int32_t, TObject* result) {
    g_threadCalls.fetch_add(1);
    Zorn_SetInt(ctx, result, 1);
    return 1;
}

TEST_F(Listeners, ThreadsRegisterAndRunListenersAtOnce) {
    constexpr int kRounds = 2000;
    g_threadCalls = 0;
    // "plain" is stored first so the first value either thread reads back is a known name.
    listen("before_execute", "plain");
    std::atomic<int> foreign{0};
    auto work = [&](const std::string& mine) {
        // Each thread uses its own context with CountingCall, so listener calls from both threads
        // land in g_threadCalls.
        ZContext* ctx = Zorn_NewContext(&CountingCall, nullptr);
        TObject args[2];
        std::memset(args, 0, sizeof args);
        Zorn_SetString(ctx, &args[0], "before_execute");
        Zorn_SetString(ctx, &args[1], mine.c_str());
        TObject result, hook, sql;
        std::memset(&result, 0, sizeof result);
        result.type = hook.type = ZT_NIL;
        std::memset(&hook, 0, sizeof hook);
        std::memset(&sql, 0, sizeof sql);
        hook.type = sql.type = ZT_NIL;
        for (int i = 0; i < kRounds; ++i) {
            dbi_listen(ctx, args, 2, &result);
            // A result that is not a string is taken as empty and so never counted as foreign.
            const std::string old = result.type == ZT_STRING ? std::string(Zorn_AsString(&result)) : std::string();
            // Any string other than t1, t2 or plain means the registry returned something neither
            // thread nor the fixture stored.
            if (!old.empty() && old != "t1" && old != "t2" && old != "plain") foreign.fetch_add(1);
            // The old value is freed each round so the next dbi_listen writes into an empty object
            // without leaking.
            Zorn_FreeObjectContent(&result);
            // sql serves as both session and SQL argument; hook is carried from round to round and
            // freed only after the loop.
            RunListener(ctx, ListenerKind::BeforeExecute, &sql, &sql, &hook);
        }
        Zorn_FreeObjectContent(&hook);
        Zorn_FreeObjectContent(&args[0]);
        Zorn_FreeObjectContent(&args[1]);
        Zorn_FreeContext(ctx);
    };
    std::thread a(work, "t1"), b(work, "t2");
    a.join();
    b.join();
    EXPECT_EQ(foreign.load(), 0);
    // Every stored listener is a name the counting entry answers, so each round makes one call: 2
    // × 2000 = 4000.
    EXPECT_EQ(g_threadCalls.load(), 2 * kRounds) << "every run found a callable listener";
}

}  // namespace
}  // namespace dbi
