// Contexts: frames, variable access relative to the current frame, the
// call-function entry, and the script-thread rule.
#include <string>
#include <thread>
#include <vector>

#include "kernel_fixture.h"

namespace zornkrnl_test {
namespace {

using ContextTest = KernelTest;

// Zorn_PushFrame returns the previous frame base, which must be handed back to Zorn_PopFrame. From
// an empty stack, pushing 3 leaves the base at 0 and returns 0. Pushing 2 then moves the base to
// 3, the size before the push, and still returns the old base 0, giving a size of 5.
TEST_F(ContextTest, FramesStackUpAndPopBack) {
    EXPECT_EQ(ctx->frame_base, 0);
    const int32_t outer_prev = Zorn_PushFrame(ctx, 3);
    EXPECT_EQ(outer_prev, 0);
    EXPECT_EQ(ctx->frame_base, 0);
    const int32_t inner_prev = Zorn_PushFrame(ctx, 2);
    EXPECT_EQ(inner_prev, 0);
    EXPECT_EQ(ctx->frame_base, 3);
    EXPECT_EQ(Zorn_StackSize(ctx), 5);
    // New slots start as nil. Zorn_StackVar takes absolute slot numbers and gives null outside
    // 0..size-1.
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Zorn_StackVar(ctx, i)->type, ZT_NIL);
    EXPECT_EQ(Zorn_StackVar(ctx, 5), nullptr);
    EXPECT_EQ(Zorn_StackVar(ctx, -1), nullptr);

    // Giving the inner frame a heap string and a table makes the pop have something to release,
    // which the baseline counts then verify.
    Zorn_SetString(ctx, Zorn_StackVar(ctx, 4), "inner");
    Zorn_ForceTable(ctx, Zorn_StackVar(ctx, 3), 0);
    Zorn_PopFrame(ctx, inner_prev);
    EXPECT_EQ(ctx->frame_base, 0);
    EXPECT_EQ(Zorn_StackSize(ctx), 3);
    EXPECT_EQ(Stats().heap_blocks, baseline.heap_blocks) << "popping frees the frame's variables";
    EXPECT_EQ(Stats().tables, baseline.tables);
    Zorn_PopFrame(ctx, outer_prev);
    EXPECT_EQ(Zorn_StackSize(ctx), 0);
}

// A call that ends and a new call at the same base are different frames;
// a frame of another context is never this one's.
TEST_F(ContextTest, EveryCallHasItsOwnFrameSerial) {
    // Zorn_FrameSerial(ctx, base) gives the nonzero number of the frame that begins at that
    // absolute base, or 0 if none begins there.
    const int32_t outer_prev = Zorn_PushFrame(ctx, 2);
    const uint64_t outer = Zorn_FrameSerial(ctx, 0);
    EXPECT_NE(outer, 0u);
    int32_t prev = Zorn_PushFrame(ctx, 3);
    const uint64_t first_call = Zorn_FrameSerial(ctx, 2);
    EXPECT_NE(first_call, 0u);
    EXPECT_NE(first_call, outer);
    Zorn_PopFrame(ctx, prev);
    EXPECT_EQ(Zorn_FrameSerial(ctx, 2), 0u) << "an ended call has no frame";
    prev = Zorn_PushFrame(ctx, 3);
    const uint64_t second_call = Zorn_FrameSerial(ctx, 2);
    EXPECT_NE(second_call, 0u);
    EXPECT_NE(second_call, first_call) << "a new call at the same base is another frame";
    // A frame without variables shares the next one's base and does not hide it.
    const int32_t empty_prev = Zorn_PushFrame(ctx, 0);
    const int32_t inner_prev = Zorn_PushFrame(ctx, 1);
    EXPECT_EQ(Zorn_FrameSerial(ctx, 2), second_call);
    EXPECT_NE(Zorn_FrameSerial(ctx, 5), 0u);
    Zorn_PopFrame(ctx, inner_prev);
    Zorn_PopFrame(ctx, empty_prev);
    // Once both frames at base 5 are popped, nothing begins there any more.
    EXPECT_EQ(Zorn_FrameSerial(ctx, 5), 0u);
    EXPECT_EQ(Zorn_FrameSerial(ctx, 0), outer) << "the outermost frame keeps its number";
    EXPECT_EQ(Zorn_FrameSerial(ctx, 1), 0u) << "no frame begins inside another";

    // A frame at base 0 of a separate context gets a number different from ctx's frame at the same
    // base.
    ZContext* other = Zorn_NewContext(nullptr, nullptr);
    const int32_t other_prev = Zorn_PushFrame(other, 2);
    EXPECT_NE(Zorn_FrameSerial(other, 0), outer);
    Zorn_PopFrame(other, other_prev);
    Zorn_FreeContext(other);
    Zorn_PopFrame(ctx, prev);
    Zorn_PopFrame(ctx, outer_prev);
}

// get_var takes an offset from ctx->frame_base. Here the script base is 0 and pushing 6 moves the
// base to 4, so slot 2 becomes offset 2 + 0 - 4 = -2, which is absolute slot 2.
TEST_F(ContextTest, VariableAccessIsRelativeToTheCurrentFrame) {
    Zorn_PushFrame(ctx, 4);
    const int32_t script_base = ctx->frame_base;
    Zorn_SetInt(ctx, Zorn_StackVar(ctx, script_base + 2), 42);
    // The expression was written in the script frame; the call runs in a deeper one.
    const int32_t prev = Zorn_PushFrame(ctx, 6);
    const int32_t slot = 2;
    TObject* var = ctx->get_var(ctx, slot + script_base - ctx->frame_base);
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var, Zorn_StackVar(ctx, script_base + 2));
    EXPECT_EQ(+var->v.i, 42);
    // Offset 6 from base 4 is absolute slot 10, one past the 10-slot stack.
    EXPECT_EQ(ctx->get_var(ctx, 6), nullptr) << "beyond the stack";
    Zorn_PopFrame(ctx, prev);
}

// 300 frames of 7 slots grow the stack to 2101 slots, yet the pointer taken for slot 0 stays the
// same and its string stays readable.
TEST_F(ContextTest, VariableAddressesSurviveDeepFrames) {
    Zorn_PushFrame(ctx, 1);
    TObject* first = Zorn_StackVar(ctx, 0);
    Zorn_SetString(ctx, first, "stays");
    std::vector<int32_t> prevs;
    for (int i = 0; i < 300; ++i) prevs.push_back(Zorn_PushFrame(ctx, 7));
    EXPECT_EQ(Zorn_StackVar(ctx, 0), first);
    EXPECT_EQ(std::string(first->v.s), "stays");
    // Frames are popped in reverse order, each with the base its push returned. The last pop uses
    // 0, the value returned by the first push onto the empty stack.
    for (auto it = prevs.rbegin(); it != prevs.rend(); ++it) Zorn_PopFrame(ctx, *it);
    EXPECT_EQ(Zorn_StackSize(ctx), 1);
    Zorn_PopFrame(ctx, 0);
}

struct Recorded {
    std::string name;
    ZContext* ctx;
    int32_t count;
};
// The record is global because the callback is a plain function pointer that cannot capture test
// state.
std::vector<Recorded> g_calls;

// The signature matches the call-function callback given to Zorn_NewContext. It logs each call,
// sets the result to 7 and reports success with 1.
int Embedder(const char* name, ZContext* ctx, TObject*, int32_t count, TObject* result) {
    g_calls.push_back({name, ctx, count});
    Zorn_SetInt(ctx, result, 7);
    return 1;
}

// The second argument of Zorn_NewContext is stored as embedder, and call_function forwards name,
// context and count to the callback. The fixture's ctx has no callback, so the same call returns
// 0.
TEST_F(ContextTest, CallFunctionReachesTheEmbedder) {
    g_calls.clear();
    int marker = 0;
    ZContext* own = Zorn_NewContext(&Embedder, &marker);
    EXPECT_EQ(own->embedder, &marker);
    TObject* args = Zorn_NewObjects(2);
    TObject* result = Zorn_NewObject();
    EXPECT_EQ(own->call_function("listener", own, args, 2, result), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].name, "listener");
    EXPECT_EQ(g_calls[0].ctx, own);
    EXPECT_EQ(g_calls[0].count, 2);
    EXPECT_EQ(+result->v.i, 7);
    EXPECT_EQ(ctx->call_function("listener", ctx, args, 2, result), 0) << "no embedder function";
    Zorn_FreeObj(result);
    Zorn_FreeObjs(args, 2);
    Zorn_FreeContext(own);
}

// Freeing the context with a frame still pushed must release that frame's string, leaving the heap
// count at the baseline.
TEST_F(ContextTest, FreeingAContextReleasesItsVariables) {
    ZContext* own = Zorn_NewContext(nullptr, nullptr);
    Zorn_PushFrame(own, 2);
    Zorn_SetString(own, Zorn_StackVar(own, 1), "released");
    Zorn_FreeContext(own);
    EXPECT_EQ(Stats().heap_blocks, baseline.heap_blocks);
}

using ContextDeathTest = KernelTest;

TEST_F(ContextDeathTest, MisuseIsRefused) {
    // The threadsafe style re-executes the test binary for each death statement, which this test
    // needs because the first statement starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread worker([this] { ctx->get_var(ctx, 0); });
            worker.join();
        },
        "used from a thread other than its script thread");
    // After pushing one frame, 5 is not below the current frame base, so popping to it aborts with
    // this message.
    EXPECT_DEATH(
        {
            Zorn_PushFrame(ctx, 1);
            Zorn_PopFrame(ctx, 5);
        },
        "Zorn_PopFrame: base 5 is not below the current frame");
}

}  // namespace
}  // namespace zornkrnl_test
