// What the thread rules allow: reading a table from a worker while the
// script thread reads it too, and reference counts and the heap from any
// thread.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kernel_fixture.h"

namespace zornkrnl_test {
namespace {

using ThreadsTest = KernelTest;

constexpr int32_t kRows = 2000;

// Sums the table's integer values through lookups and an in-place walk.
int64_t ReadAll(ZTable* t) {
    int64_t sum = 0;
    for (int32_t i = 0; i < kRows; ++i) sum += Zorn_AsInt(Zorn_HashGetInt(t, i));
    for (int32_t i = 0; i < t->order_count; ++i) sum += Zorn_AsInt(&t->order[i]->value);
    sum += Zorn_AsInt(Zorn_HashGetSZString(t, "k7"));
    int32_t count = 0, lowest = 0, highest = 0;
    Zorn_HashGetBounds(t, &count, &lowest, &highest);
    return sum + count + highest;
}

TEST_F(ThreadsTest, AWorkerReadsATableWhileTheScriptThreadReadsIt) {
    TObject* v = Zorn_NewHash(ctx, 0);
    for (int32_t i = 0; i < kRows; ++i) Zorn_SetInt(ctx, Zorn_HashSetInt(ctx, v->v.t, i), i);
    for (int32_t i = 0; i < 50; ++i) Zorn_SetInt(ctx, Zorn_HashSetSZString(ctx, v->v.t, ("k" + std::to_string(i)).c_str()), i);
    const int64_t expected = ReadAll(v->v.t);

    std::atomic<int> mismatches{0};
    std::thread worker([&] {
        for (int round = 0; round < 50; ++round)
            if (ReadAll(v->v.t) != expected) ++mismatches;
    });
    for (int round = 0; round < 50; ++round) EXPECT_EQ(ReadAll(v->v.t), expected);
    worker.join();
    EXPECT_EQ(mismatches.load(), 0);
    Zorn_FreeObj(v);
}

TEST_F(ThreadsTest, ReferencesAndHeapFromManyThreads) {
    TObject* shared = Zorn_NewHash(ctx, 0);
    Zorn_SetString(ctx, Zorn_HashSetInt(ctx, shared->v.t, 0), "shared");
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([shared] {
            for (int i = 0; i < 2000; ++i) {
                TObject* copy = Zorn_DupObject(nullptr, shared);  // one more reference to the table
                void* block = Zorn_Malloc(16);
                Zorn_Free(block);
                Zorn_FreeObj(copy);
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(shared->v.t->refs, 1);
    EXPECT_EQ(Stats().objects, baseline.objects + 1);
    Zorn_FreeObj(shared);
}

}  // namespace
}  // namespace zornkrnl_test
