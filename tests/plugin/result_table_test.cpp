/*
 * Checks how ResultTable writes a call's result into a host table: the status goes under integer
 * key 0, the payload under key 1, and fail writes both at once. The fixture takes the host's
 * heap-block and table counts in SetUp and compares them after freeing the result in TearDown, so
 * each test also shows that nothing leaked. TempValue, the temporary the host sees as a callback
 * argument, is checked under the same counts.
 */
#include <gtest/gtest.h>

#include <string>

#include "plugin/result_table.h"
#include "plugin/temp_value.h"
#include "plugin/text.h"

namespace dbi {
namespace {

class ResultTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        Zorn_GetStats(&before_);
        // The result starts as nil; the constructor turns it into a table, which the first test
        // asserts.
        result_.type = ZT_NIL;
    }
    void TearDown() override {
        Zorn_FreeObjectContent(&result_);
        ZornStats after{};
        Zorn_GetStats(&after);
        EXPECT_EQ(after.heap_blocks, before_.heap_blocks);
        EXPECT_EQ(after.tables, before_.tables);
    }
    ZornStats before_{};
    TObject result_{};
};

TEST_F(ResultTableTest, WritesStatusAndPayload) {
    ResultTable rt(nullptr, &result_);
    ASSERT_EQ(+result_.type, ZT_TABLE);
    rt.set_status(0);
    // The explicit length keeps the embedded NUL, so the stored payload is three bytes, not one.
    rt.set_string(std::string("a\0b", 3));
    EXPECT_EQ(+Zorn_HashGetInt(rt.table(), 0)->v.i, 0);
    EXPECT_EQ(host_text(Zorn_HashGetInt(rt.table(), 1)), std::string("a\0b", 3));
}

TEST_F(ResultTableTest, ASecondWriteToKeyOneLeavesOnlyTheLast) {
    ResultTable rt(nullptr, &result_);
    rt.set_text("first");
    rt.set_flag(true);
    int32_t count = 0, lowest = 0, highest = 0;
    // Writing the flag overwrites the text at key 1, so the table holds one entry, the integer 1.
    Zorn_HashGetBounds(rt.table(), &count, &lowest, &highest);
    EXPECT_EQ(count, 1);
    TObject* v = Zorn_HashGetInt(rt.table(), 1);
    EXPECT_EQ(+v->type, ZT_INT);
    EXPECT_EQ(+v->v.i, 1);
}

TEST_F(ResultTableTest, FailureRecord) {
    ResultTable rt(nullptr, &result_);
    rt.fail(-1, "can't found db session");
    EXPECT_EQ(+Zorn_HashGetInt(rt.table(), 0)->v.i, -1);
    EXPECT_EQ(host_text(Zorn_HashGetInt(rt.table(), 1)), "can't found db session");
}

TEST_F(ResultTableTest, TemporaryValuesGiveTheirBuffersBack) {
    TempValue temp;
    EXPECT_EQ(+temp.get()->temp, 1);
    EXPECT_EQ(+temp.get()->type, ZT_NIL);
    temp.set_string("callback argument");
    EXPECT_EQ(host_text(temp.get()), "callback argument");
    temp.set_wstring(u"wide");
    EXPECT_EQ(host_text(temp.get()), "wide");
    // What the host stores into a released temporary goes back through the host.
    temp.release();
    Zorn_SetString(nullptr, temp.get(), "stored by the host");
    temp.release();
    EXPECT_EQ(+temp.get()->type, ZT_NIL);
    EXPECT_EQ(+temp.get()->temp, 1);

    // A string object the host copies in holds a reference that must go back too.
    ResultTable rt(nullptr, &result_);
    // A string key is kept by the host as a string object. Copying that key into the temporary
    // makes it hold a reference, and release must hand that reference back, or the counts in
    // TearDown differ.
    Zorn_SetInt(nullptr, Zorn_HashSetSZString(nullptr, rt.table(), "shared key"), 1);
    Zorn_CopyObject(nullptr, temp.get(), &rt.table()->order[0]->key);
    ASSERT_EQ(+temp.get()->type, ZT_STROBJ);
    temp.release();
    EXPECT_EQ(+temp.get()->type, ZT_NIL);
}

}  // namespace
}  // namespace dbi
