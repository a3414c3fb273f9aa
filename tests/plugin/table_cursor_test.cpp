/*
 * Checks which entries TableCursor::open yields for each shape of selector. With no selector or
 * two nils the cursor yields every entry, string keys first. With a nil or number pair it yields a
 * range of integer keys, and with a lone string or number it yields one key. A table given as the
 * selector yields that table's own keys. The fixture builds one host table with string keys b and
 * a around integer keys 0 to 5, key 4 created but holding nil. keys drains a cursor into a list of
 * key texts and then closes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/table_cursor.h"
#include "plugin/text.h"

namespace dbi {
namespace {

// A host table with integer keys 0..5 (key 4 holding nil) and string keys b, a.
class CursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        holder_.type = ZT_NIL;
        Zorn_ForceTable(nullptr, &holder_, 8);
        t_ = holder_.v.t;
        Zorn_SetString(nullptr, Zorn_HashSetSZString(nullptr, t_, "b"), "B");
        for (int k = 0; k <= 5; ++k)
            if (k != 4) Zorn_SetInt(nullptr, Zorn_HashSetInt(nullptr, t_, k), k * 10);
        // Key 4 gets its slot after 5, so a full walk lists it last, while ranged and single-key
        // walks skip it because it holds nil.
        Zorn_HashSetInt(nullptr, t_, 4);  // created, stays nil
        Zorn_SetString(nullptr, Zorn_HashSetSZString(nullptr, t_, "a"), "A");
    }
    void TearDown() override { Zorn_FreeObjectContent(&holder_); }

    // Keys the walk yields, as text.
    static std::vector<std::string> keys(TableCursor c) {
        std::vector<std::string> out;
        // The cap of 100 steps ends the loop even if next never returns null, so a faulty cursor
        // fails the comparison instead of hanging.
        for (int guard = 0; guard < 100; ++guard) {
            ZEntry* e = c.next();
            if (e == nullptr) break;
            out.push_back(e->key.type == ZT_INT ? std::to_string(e->key.v.i) : host_text(&e->key));
        }
        c.close();
        return out;
    }

    TObject holder_{};
    ZTable* t_ = nullptr;
};

TObject number(int v) {
    TObject o{};
    o.type = ZT_INT;
    o.v.i = v;
    return o;
}
TObject nil() {
    TObject o{};
    o.type = ZT_NIL;
    return o;
}
TObject text(const char* s) {
    TObject o{};
    o.type = ZT_STRING;
    o.v.s = const_cast<char*>(s);
    // A length of 0 makes host_text read up to the terminator, as the text tests show.
    o.len = 0;
    return o;
}

TEST_F(CursorTest, SelectorsChooseTheWalk) {
    TObject n = nil(), three = number(3), two = number(2), one = number(1), four = number(4), big = number(2000000000);
    TObject a = text("a"), missing = text("zz");
    struct Case {
        const char* what;
        const TObject* first;
        const TObject* second;
        std::vector<std::string> expected;
    };
    // A range yields only integer keys that exist and hold a value, so nil key 4 is skipped and a
    // bound of 2000000000 still gives five keys. A single key that is missing or holds nil yields
    // nothing, and a lone nil yields nothing either.
    const Case cases[] = {
        {"absent: all, string keys first in insertion order", nullptr, nullptr, {"b", "a", "0", "1", "2", "3", "5", "4"}},
        {"nil, nil: all", &n, &n, {"b", "a", "0", "1", "2", "3", "5", "4"}},
        {"nil, 3: keys 0..3", &n, &three, {"0", "1", "2", "3"}},
        {"2, nil: keys 2..highest, nil skipped", &two, &n, {"2", "3", "5"}},
        {"1, 3: keys 1..3", &one, &three, {"1", "2", "3"}},
        {"huge range: only what exists", &n, &big, {"0", "1", "2", "3", "5"}},
        {"string key", &a, nullptr, {"a"}},
        {"missing string key", &missing, nullptr, {}},
        {"number key", &three, nullptr, {"3"}},
        {"number key holding nil", &four, nullptr, {}},
        {"nil alone: nothing", &n, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keys(TableCursor::open(t_, c.first, c.second)), c.expected);
    }
}

TEST_F(CursorTest, SingleKeyIsDeliveredOnce) {
    TObject a = text("a");
    TableCursor c = TableCursor::open(t_, &a, nullptr);
    // After its one entry the cursor keeps returning null, however often next is called.
    ASSERT_NE(c.next(), nullptr);
    EXPECT_EQ(c.next(), nullptr);
    EXPECT_EQ(c.next(), nullptr);
}

TEST_F(CursorTest, NestedWalksTheSelectorTable) {
    TObject other{};
    other.type = ZT_NIL;
    Zorn_ForceTable(nullptr, &other, 2);
    Zorn_SetInt(nullptr, Zorn_HashSetSZString(nullptr, other.v.t, "x"), 1);
    Zorn_SetInt(nullptr, Zorn_HashSetInt(nullptr, other.v.t, 7), 2);
    // The keys come from the selector table itself, in its insertion order; t_ holds neither x nor
    // 7.
    EXPECT_EQ(keys(TableCursor::open(t_, &other, nullptr)), (std::vector<std::string>{"x", "7"}));
    Zorn_FreeObjectContent(&other);
}

TEST_F(CursorTest, EntriesCarryTheirValues) {
    TableCursor c = TableCursor::open(t_, nullptr, nullptr);
    // The first entry of a full walk is string key b, inserted first, so its value is B.
    ZEntry* e = c.next();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(host_text(&e->value), "B");
}

}  // namespace
}  // namespace dbi
