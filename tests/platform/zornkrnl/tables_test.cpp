// Tables: keys, the ordered list, bounds, stable slots, reference counts.
#include <string>
#include <vector>

#include "kernel_fixture.h"

namespace zornkrnl_test {
namespace {

// Each test gets a fresh empty table in value, with t pointing at its ZTable.
class TablesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        value = Zorn_NewHash(ctx, 0);
        t = value->v.t;
    }
    // value is freed before the base TearDown compares stats; otherwise the table would count as
    // leaked.
    void TearDown() override {
        Zorn_FreeObj(value);
        KernelTest::TearDown();
    }
    TObject* value = nullptr;
    ZTable* t = nullptr;
};

// Keys are normalised before lookup. An int, real or int64 holding the integral 32-bit value 1
// finds integer key 1, and string or byte values with the bytes "name" find the string key. A
// fractional real, an int64 beyond 32 bits, wide text and nil are refused by both get and set.
TEST_F(TablesTest, KeysOfEveryKindNormaliseOrAreRefused) {
    Zorn_SetInt(ctx, Zorn_HashSetInt(ctx, t, 1), 100);
    Zorn_SetInt(ctx, Zorn_HashSetSZString(ctx, t, "name"), 200);

    TObject* k = Zorn_NewObject();
    struct Row {
        const char* what;
        void (*set)(ZContext*, TObject*);
        int expected;  // value found through Zorn_HashGet, 0 = refused (NULL)
    } rows[] = {
        {"int 1", [](ZContext* c, TObject* v) { Zorn_SetInt(c, v, 1); }, 100},
        {"real 1.0", [](ZContext* c, TObject* v) { Zorn_SetReal(c, v, 1.0); }, 100},
        {"int64 1", [](ZContext* c, TObject* v) { Zorn_SetInt64(c, v, 1); }, 100},
        {"real 1.5", [](ZContext* c, TObject* v) { Zorn_SetReal(c, v, 1.5); }, 0},
        {"int64 beyond 32 bits", [](ZContext* c, TObject* v) { Zorn_SetInt64(c, v, (1LL << 32) + 1); }, 0},
        {"string", [](ZContext* c, TObject* v) { Zorn_SetString(c, v, "name"); }, 200},
        {"bytes", [](ZContext* c, TObject* v) { Zorn_SetBin(c, v, "name", 4); }, 200},
        {"wide string", [](ZContext* c, TObject* v) { Zorn_SetWString(c, v, U16(u"name")); }, 0},
        {"nil", [](ZContext* c, TObject* v) { Zorn_SetNil(c, v); }, 0},
    };
    // k is reused for every row; each setter replaces what the previous row stored in it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.set(ctx, k);
        TObject* got = Zorn_HashGet(t, k);
        if (row.expected == 0) {
            EXPECT_EQ(got, nullptr);
            EXPECT_EQ(Zorn_HashSet(ctx, t, k), nullptr) << "unsupported keys create nothing";
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(+got->v.i, row.expected);
            EXPECT_EQ(Zorn_HashSet(ctx, t, k), got) << "setting an existing key gives its slot";
        }
    }
    Zorn_FreeObj(k);
    // No row added a key, so only the two entries made at the start exist.
    EXPECT_EQ(t->count, 2);
}

// Integer 0 and string "0" are different keys. A null name or a null key pointer gives null.
TEST_F(TablesTest, AbsentKeysGiveNull) {
    Zorn_HashSetInt(ctx, t, 0);
    EXPECT_EQ(Zorn_HashGetInt(t, 1), nullptr);
    EXPECT_EQ(Zorn_HashGetSZString(t, "0"), nullptr) << "string and integer keys are distinct";
    EXPECT_EQ(Zorn_HashGetSZString(t, nullptr), nullptr);
    EXPECT_EQ(Zorn_HashGet(t, nullptr), nullptr);
}

// k.len counts the closing NUL, as the length-3 lookup shows. So "a\0b" is a key of its own beside
// "a", and the SZString lookup of "a" stops at its NUL and finds the first entry.
TEST_F(TablesTest, StringKeysKeepEmbeddedNulBytes) {
    Zorn_SetInt(ctx, Zorn_HashSetSZString(ctx, t, "a"), 1);
    TObject k{};
    k.type = ZT_STRING;
    k.v.s = const_cast<char*>("a\0b");
    k.len = 4;
    Zorn_SetInt(ctx, Zorn_HashSet(ctx, t, &k), 2);
    EXPECT_EQ(t->count, 2);
    EXPECT_EQ(+Zorn_HashGetStringEx(t, "a\0b", 3)->v.i, 2);
    EXPECT_EQ(+Zorn_HashGetStringEx(t, "a", 1)->v.i, 1);
    EXPECT_EQ(+Zorn_HashGetSZString(t, "a")->v.i, 1);
}

// Only string keys join order, in first-set order. Re-setting "alpha" adds nothing, so there are 4
// names, and with the integers 5 and -3 there are 6 entries.
TEST_F(TablesTest, TheOrderedListHoldsStringKeysInInsertionOrder) {
    const std::vector<std::string> names = {"zeta", "alpha", "mid", "beta"};
    Zorn_HashSetInt(ctx, t, 5);
    for (const auto& n : names) Zorn_HashSetSZString(ctx, t, n.c_str());
    Zorn_HashSetInt(ctx, t, -3);
    Zorn_HashSetSZString(ctx, t, "alpha");  // existing: no new entry
    ASSERT_EQ(t->order_count, 4);
    for (int32_t i = 0; i < t->order_count; ++i)
        EXPECT_EQ(std::string(t->order[i]->key.v.so->text), names[static_cast<std::size_t>(i)]);
    // The entry array keeps creation order across both kinds of key.
    ASSERT_EQ(t->count, 6);
    EXPECT_EQ(+t->entries[0]->key.v.i, 5);
    EXPECT_EQ(+t->entries[5]->key.v.i, -3);
}

// An empty table reports count 0, lowest 0 and highest -1. A string key raises only the count.
// After 4, 9, -2 and 7 the bounds are -2 and 9 with count 5.
TEST_F(TablesTest, Bounds) {
    int32_t count = -1, lowest = -1, highest = -1;
    Zorn_HashGetBounds(t, &count, &lowest, &highest);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, -1);
    Zorn_HashSetSZString(ctx, t, "s");
    Zorn_HashGetBounds(t, &count, &lowest, &highest);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, -1) << "string keys have no integer bounds";
    for (int32_t k : {4, 9, -2, 7}) Zorn_HashSetInt(ctx, t, k);
    Zorn_HashGetBounds(t, &count, &lowest, &highest);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(lowest, -2);
    EXPECT_EQ(highest, 9);
    // Every out-pointer may be null.
    Zorn_HashGetBounds(t, nullptr, nullptr, nullptr);
}

// Slot pointers taken before 4999 more integer and 500 more string inserts must still be what
// lookups return, with their values intact, so growth does not move existing value records.
TEST_F(TablesTest, SlotsStayPutWhileTheTableGrows) {
    TObject* first = Zorn_HashSetInt(ctx, t, 0);
    TObject* named = Zorn_HashSetSZString(ctx, t, "named");
    Zorn_SetString(ctx, first, "kept");
    Zorn_SetInt(ctx, named, 9);
    for (int32_t i = 1; i < 5000; ++i) Zorn_SetInt(ctx, Zorn_HashSetInt(ctx, t, i), i);
    for (int32_t i = 0; i < 500; ++i) Zorn_HashSetSZString(ctx, t, ("k" + std::to_string(i)).c_str());
    EXPECT_EQ(Zorn_HashGetInt(t, 0), first);
    EXPECT_EQ(Zorn_HashGetSZString(t, "named"), named);
    EXPECT_EQ(std::string(first->v.s), "kept");
    EXPECT_EQ(+named->v.i, 9);
    EXPECT_EQ(+Zorn_HashGetInt(t, 4999)->v.i, 4999);
}

// Duplicating a table value shares the ZTable: refs rises to 2 and no table is added. A write
// through the copy is seen through t, and freeing the copy brings refs back to 1.
TEST_F(TablesTest, TablesAreSharedByReference) {
    Zorn_SetString(ctx, Zorn_HashSetInt(ctx, t, 0), "shared");
    TObject* other = Zorn_DupObject(ctx, value);
    EXPECT_EQ(+other->v.t, t);
    EXPECT_EQ(t->refs, 2);
    EXPECT_EQ(Stats().tables, baseline.tables + 1);
    Zorn_SetString(ctx, Zorn_HashSetInt(ctx, other->v.t, 1), "seen by both");
    EXPECT_NE(Zorn_HashGetInt(t, 1), nullptr);
    Zorn_FreeObj(other);
    EXPECT_EQ(t->refs, 1);

    // ForceTable keeps an existing table and replaces anything else.
    TObject* v = Zorn_NewObject();
    // v now holds t as well. Overwriting v with text below drops that hold, bringing refs back to
    // 1.
    Zorn_SetTable(ctx, v, t);
    EXPECT_EQ(+Zorn_ForceTable(ctx, v, 4)->v.t, t);
    Zorn_SetString(ctx, v, "text");
    EXPECT_EQ(t->refs, 1);
    // v holds text now, so ForceTable makes a new table with hint 4, the second live table.
    Zorn_ForceTable(ctx, v, 4);
    EXPECT_NE(+v->v.t, t);
    EXPECT_EQ(Stats().tables, baseline.tables + 2);
    Zorn_FreeObj(v);
}

// A nested table and a wide string stored in t must be released with the last reference to t.
// value is freed first while outer still holds the table; freeing outer must then return heap
// blocks to baseline, leaving only the fixture's new table.
TEST_F(TablesTest, ReleasingATableReleasesWhatItHolds) {
    {
        TObject* inner = Zorn_NewHash(ctx, 0);
        Zorn_SetString(ctx, Zorn_HashSetSZString(ctx, inner->v.t, "deep"), "value");
        Zorn_CopyObject(ctx, Zorn_HashSetInt(ctx, t, 0), inner);
        Zorn_FreeObj(inner);
    }
    Zorn_SetWString(ctx, Zorn_HashSetInt(ctx, t, 1), U16(u"wide"));
    TObject* outer = Zorn_DupObject(ctx, value);
    Zorn_FreeObj(value);
    value = Zorn_NewHash(ctx, 0);  // for TearDown
    t = value->v.t;
    EXPECT_GT(Stats().heap_blocks, baseline.heap_blocks);
    Zorn_FreeObj(outer);
    EXPECT_EQ(Stats().tables, baseline.tables + 1);
    EXPECT_EQ(Stats().heap_blocks, baseline.heap_blocks);
}

// Placing a table's string-object key in another table, or duplicating it, adds references to the
// same object instead of heap blocks. refs goes from 1 to 2 to 3, then back to 1 once the copy and
// the other table are freed.
TEST_F(TablesTest, StringObjectKeysAreSharedNotCopied) {
    Zorn_HashSetSZString(ctx, t, "key");
    // key points into t's first entry and stays valid while t lives.
    const TObject* key = &t->order[0]->key;
    TObject* other = Zorn_NewHash(ctx, 0);
    Zorn_HashSet(ctx, other->v.t, key);
    EXPECT_EQ(+other->v.t->order[0]->key.v.so, +key->v.so);
    EXPECT_EQ(key->v.so->refs, 2);
    const int64_t blocks = Stats().heap_blocks;
    TObject* copy = Zorn_DupObject(ctx, key);
    EXPECT_EQ(copy->type, ZT_STROBJ);
    EXPECT_EQ(Stats().heap_blocks, blocks);
    EXPECT_EQ(key->v.so->refs, 3);
    Zorn_FreeObj(copy);
    Zorn_FreeObj(other);
    EXPECT_EQ(key->v.so->refs, 1);
}

using TablesDeathTest = KernelTest;

// A zeroed ZTable on the stack, and a table used after its last release, must both abort. The
// second may be reported as released, as foreign, or by the sanitizer.
TEST_F(TablesDeathTest, ForeignAndReleasedTablesAreRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ZTable fake{};
            Zorn_HashGetInt(&fake, 0);
        },
        "is not a table of this host");
    EXPECT_DEATH(
        {
            TObject* v = Zorn_NewHash(ctx, 0);
            ZTable* table = v->v.t;
            Zorn_FreeObj(v);
            Zorn_HashSetInt(ctx, table, 0);
        },
        "table .* was already released|is not a table of this host|heap-use-after-free");
}

}  // namespace
}  // namespace zornkrnl_test
