// Tables of every shape against a plain model: records keyed by strings,
// arrays keyed 0..n-1, and the mixtures that move a table from one layout to
// another (strings then integers, a broken integer run, more keys than a
// scan covers).  Also interned key strings and the heap's text blocks.
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "kernel_fixture.h"

namespace zornkrnl_test {
namespace {

using Key = std::variant<int32_t, std::string>;

// One table scenario: the hint given to Zorn_NewHash and the keys to insert.
struct Shape {
    const char* name;
    int32_t hint;
    std::vector<Key> keys;  // in insertion order; repeats must find the first slot
};

// Integer keys from..to-1, and an empty list when to <= from.
std::vector<Key> Ints(int32_t from, int32_t to) {
    std::vector<Key> out;
    for (int32_t i = from; i < to; ++i) out.emplace_back(i);
    return out;
}

// The prefix followed by 0..n-1; for example, Strings("col", 3) gives col0, col1, col2.
std::vector<Key> Strings(const char* prefix, int n) {
    std::vector<Key> out;
    for (int i = 0; i < n; ++i) out.emplace_back(prefix + std::to_string(i));
    return out;
}

// Concatenates the parts in order, so a shape can switch key kinds partway through.
std::vector<Key> Join(std::initializer_list<std::vector<Key>> parts) {
    std::vector<Key> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

using TableShapesTest = KernelTest;

// Each shape is checked against a model. slots maps a key to its first slot, created lists the
// distinct keys in creation order, and order lists only string keys. Each new slot gets n, its
// creation index, so entries[i] must later hold i.
TEST_F(TableShapesTest, EveryShapeFindsItsKeysAndKeepsItsLists) {
    const Shape shapes[] = {
        {"a record", 5, Strings("col", 5)},
        {"a record larger than its hint", 2, Strings("col", 40)},
        {"an array", 100, Ints(0, 100)},
        {"an array without a hint", 0, Ints(0, 1000)},
        // entry arrays beyond the size classes, and then beyond malloc's mapping threshold, grow by realloc
        {"a large array without a hint", 0, Ints(0, 40000)},
        {"integers, then many strings", 0, Join({Ints(0, 3), Strings("s", 300)})},
        {"strings, then integers", 4, Join({Strings("s", 12), Ints(0, 12)})},
        {"integers, then strings", 4, Join({Ints(0, 12), Strings("s", 12)})},
        {"a broken run", 0, Join({Ints(0, 5), Ints(7, 30), Ints(5, 7), Ints(-20, 0)})},
        {"interleaved, with repeats", 3,
         Join({Strings("k", 3), Ints(0, 3), Strings("k", 20), Ints(0, 20), Strings("a long key text that goes beyond forty bytes ", 15)})},
        {"empty string and NUL-free texts", 1, {Key(std::string()), Key(std::string("a")), Key(0)}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        TObject* v = Zorn_NewHash(ctx, shape.hint);
        ZTable* t = v->v.t;
        std::map<Key, TObject*> slots;
        std::vector<std::string> order;
        std::vector<Key> created;
        int32_t n = 0;
        for (const Key& key : shape.keys) {
            // Integers go through HashSetInt and strings through HashSetSZString, so the keys here
            // never contain an embedded NUL.
            TObject* slot = std::holds_alternative<int32_t>(key)
                                ? Zorn_HashSetInt(ctx, t, std::get<int32_t>(key))
                                : Zorn_HashSetSZString(ctx, t, std::get<std::string>(key).c_str());
            ASSERT_NE(slot, nullptr);
            // emplace keeps the first slot for each key. A repeat is compared against that slot
            // and gets neither a new value nor a new index.
            auto [it, fresh] = slots.emplace(key, slot);
            if (!fresh) {
                EXPECT_EQ(slot, it->second) << "a repeated key gives its first slot";
                continue;
            }
            Zorn_SetInt(ctx, slot, n++);
            created.push_back(key);
            if (std::holds_alternative<std::string>(key)) order.push_back(std::get<std::string>(key));
        }
        // count covers every distinct key, while order_count covers string keys only.
        ASSERT_EQ(t->count, static_cast<int32_t>(created.size()));
        ASSERT_EQ(t->order_count, static_cast<int32_t>(order.size()));
        for (int32_t i = 0; i < t->order_count; ++i)
            EXPECT_EQ(std::string(t->order[i]->key.v.so->text), order[static_cast<std::size_t>(i)]);
        // The model bounds follow integer keys only. For "a broken run" the keys span -20..29, so
        // the expected bounds are -20 and 29.
        int32_t lowest = 0, highest = -1;
        bool any_int = false;
        for (std::size_t i = 0; i < created.size(); ++i) {
            const ZEntry* e = t->entries[i];
            EXPECT_EQ(+e->value.v.i, static_cast<int32_t>(i)) << "the entry array keeps creation order";
            const Key& key = created[i];
            if (std::holds_alternative<int32_t>(key)) {
                const int32_t k = std::get<int32_t>(key);
                EXPECT_EQ(e->key.type, ZT_INT);
                // A lookup must return the value record inside that very entry, so this one
                // pointer compare checks both the search and the layout.
                EXPECT_EQ(Zorn_HashGetInt(t, k), &t->entries[i]->value);
                lowest = any_int ? std::min(lowest, k) : k;
                highest = any_int ? std::max(highest, k) : k;
                any_int = true;
            } else {
                const std::string& k = std::get<std::string>(key);
                EXPECT_EQ(e->key.type, ZT_STROBJ);
                EXPECT_EQ(Zorn_HashGetStringEx(t, k.data(), static_cast<int32_t>(k.size())), &t->entries[i]->value);
            }
        }
        // No shape inserts 1<<30 or "absent", so both lookups must miss.
        EXPECT_EQ(Zorn_HashGetInt(t, 1 << 30), nullptr);
        EXPECT_EQ(Zorn_HashGetSZString(t, "absent"), nullptr);
        int32_t count = 0, low = 0, high = 0;
        Zorn_HashGetBounds(t, &count, &low, &high);
        EXPECT_EQ(count, t->count);
        // With no integer keys the bounds are 0 and -1, the same as for an empty table.
        EXPECT_EQ(low, any_int ? lowest : 0);
        EXPECT_EQ(high, any_int ? highest : -1);
        Zorn_FreeObj(v);
    }
}

// Two tables each get "name" and a 41-byte key. The short text becomes one shared string object
// with refs 2, and the long one becomes a separate object per table. The test expects three more
// heap blocks while both tables live.
TEST_F(TableShapesTest, ShortKeysAreOneObjectPerTextAndLeaveWithTheirLastHolder) {
    const std::string long_key(41, 'x');
    TObject* a = Zorn_NewHash(ctx, 2);
    TObject* b = Zorn_NewHash(ctx, 2);
    for (TObject* v : {a, b}) {
        Zorn_HashSetSZString(ctx, v->v.t, "name");
        Zorn_HashSetSZString(ctx, v->v.t, long_key.c_str());
    }
    const ZStrObj* shared = a->v.t->order[0]->key.v.so;
    EXPECT_EQ(+b->v.t->order[0]->key.v.so, shared) << "a short text is interned";
    EXPECT_EQ(shared->refs, 2);
    EXPECT_NE(+a->v.t->order[1]->key.v.so, +b->v.t->order[1]->key.v.so) << "a long text is not";
    EXPECT_EQ(Stats().heap_blocks, baseline.heap_blocks + 3);
    Zorn_FreeObj(a);
    // Freeing a drops its hold on the shared key (2 to 1) and leaves it alive for b.
    EXPECT_EQ(shared->refs, 1);
    Zorn_FreeObj(b);
    EXPECT_EQ(Stats().heap_blocks, baseline.heap_blocks) << "the last holder frees the interned object";
    // The text is interned afresh, and lookups still find it.
    TObject* c = Zorn_NewHash(ctx, 0);
    Zorn_SetInt(ctx, Zorn_HashSetSZString(ctx, c->v.t, "name"), 7);
    EXPECT_EQ(+Zorn_HashGetSZString(c->v.t, "name")->v.i, 7);
    // refs 1 shows that c holds a newly made object.
    EXPECT_EQ(c->v.t->order[0]->key.v.so->refs, 1);
    Zorn_FreeObj(c);
}

// Each length makes one heap block. Zorn_Realloc2 must keep the first len bytes when the buffer
// grows by 2000, and Zorn_Free of the grown buffer must bring the count back to baseline.
TEST_F(TableShapesTest, TextBuffersOfEverySizeSurviveReallocAndCount) {
    for (int32_t len : {0, 1, 7, 8, 9, 100, 1015, 1016, 1017, 5000}) {
        SCOPED_TRACE(len);
        const std::string text(static_cast<std::size_t>(len), 'q');
        TObject* v = Zorn_NewObject();
        Zorn_SetStringEx(ctx, v, text.data(), len);
        EXPECT_EQ(Stats().heap_blocks, baseline.heap_blocks + 1);
        EXPECT_EQ(std::string(v->v.s, static_cast<std::size_t>(len)), text);
        // A plug-in may take the buffer over and grow it with the heap calls.
        char* grown = static_cast<char*>(Zorn_Realloc2(v->v.s, static_cast<std::size_t>(len) + 2000));
        EXPECT_EQ(std::string(grown, static_cast<std::size_t>(len)), text);
        Zorn_Free(grown);
        // The buffer was already freed by hand, so v is set to nil first and FreeObj never reaches
        // it.
        v->type = ZT_NIL;
        Zorn_FreeObj(v);
        EXPECT_EQ(Stats().heap_blocks, baseline.heap_blocks);
    }
}

using TableShapesDeathTest = KernelTest;

// Freeing the same string buffer twice must abort, with the kernel's message or the sanitizer's
// report.
TEST_F(TableShapesDeathTest, AStringBufferReleasedTwiceIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TObject* v = Zorn_NewObject();
            Zorn_SetString(ctx, v, "short text");
            void* buffer = v->v.s;
            Zorn_Free(buffer);
            Zorn_Free(buffer);
        },
        "already released|heap-use-after-free");
}

}  // namespace
}  // namespace zornkrnl_test
