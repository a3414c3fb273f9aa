// The byte layout plug-ins read in place: value records, string objects,
// table entries and the walkable arrays of a table.
#include <cstring>

#include "kernel_fixture.h"

namespace zornkrnl_test {
namespace {

// Plug-ins read these fields at fixed offsets, so any layout change fails here at compile time.
static_assert(offsetof(TObject, type) == 0);
static_assert(offsetof(TObject, hflags) == 13);
static_assert(offsetof(ZEntry, key) == 0);
// Within an entry, the value record starts right after the key record.
static_assert(offsetof(ZEntry, value) == sizeof(TObject));
// Type codes are fixed numbers that plug-ins compare against.
static_assert(ZT_INT == 0 && ZT_REAL == 1 && ZT_STRING == 2 && ZT_TABLE == 5 && ZT_STROBJ == 6 && ZT_FUNCTION == 7 &&
              ZT_NIL == 10 && ZT_BINARY == 11 && ZT_EXPR == 13 && ZT_RAWREF == 18 && ZT_INT64 == 20 &&
              ZT_WSTRING == 24);

using LayoutTest = KernelTest;

// The second record is read purely by byte offsets: type at 0, pointer at 1, int32 length at 9 and
// a flag byte at 17. Setting "abc" with length 3 stores 4, one more than the bytes passed.
TEST_F(LayoutTest, ValueRecordBytesAreWhereArgumentArraysExpectThem) {
    TObject* records = Zorn_NewObjects(2);
    Zorn_SetStringEx(ctx, &records[1], "abc", 3);
    const auto* raw = reinterpret_cast<const unsigned char*>(records);
    const unsigned char* second = raw + 18;  // argument i is the i-th 18-byte record
    EXPECT_EQ(second[0], ZT_STRING);
    char* payload = nullptr;
    std::memcpy(&payload, second + 1, sizeof payload);
    EXPECT_STREQ(payload, "abc");
    int32_t len = 0;
    std::memcpy(&len, second + 9, sizeof len);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(second[17], 0) << "the temporary flag is the plug-in's";
    Zorn_FreeObjs(records, 2);
}

// k.len counts the closing NUL, like the record length above. The five-byte "k\0ey" therefore
// becomes a string object whose length field reads 4 and whose text at byte 36 keeps the embedded
// NUL.
TEST_F(LayoutTest, StringKeysAreStringObjectsWithLengthAt16AndTextAt36) {
    TObject* t = Zorn_NewHash(ctx, 0);
    const char key[] = "k\0ey";
    TObject k{};
    k.type = ZT_STRING;
    k.v.s = const_cast<char*>(key);
    k.len = 5;
    TObject* slot = Zorn_HashSet(ctx, t->v.t, &k);
    ASSERT_NE(slot, nullptr);
    const ZTable* table = t->v.t;
    ASSERT_EQ(table->count, 1);
    ASSERT_EQ(table->order_count, 1);
    const ZEntry* entry = table->order[0];
    EXPECT_EQ(entry, table->entries[0]);
    EXPECT_EQ(&entry->value, slot) << "the value record follows its key record directly";
    ASSERT_EQ(entry->key.type, ZT_STROBJ);
    const auto* block = reinterpret_cast<const unsigned char*>(entry->key.v.so);
    int32_t len = 0;
    std::memcpy(&len, block + 16, sizeof len);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(std::memcmp(block + 36, "k\0ey\0", 5), 0) << "text at byte 36, NUL-terminated";
    Zorn_FreeObj(t);
}

// Both keys get entries, so count is 2, but only the string key joins order, so order_count is 1.
// Both capacities must cover their counts.
TEST_F(LayoutTest, IntegerKeysAreIntRecordsAndStayOutOfTheOrderedList) {
    TObject* t = Zorn_NewHash(ctx, 0);
    Zorn_SetInt(ctx, Zorn_HashSetInt(ctx, t->v.t, 7), 70);
    Zorn_SetInt(ctx, Zorn_HashSetSZString(ctx, t->v.t, "x"), 1);
    const ZTable* table = t->v.t;
    ASSERT_EQ(table->count, 2);
    EXPECT_EQ(table->order_count, 1);
    EXPECT_EQ(table->entries[0]->key.type, ZT_INT);
    EXPECT_EQ(+table->entries[0]->key.v.i, 7);
    EXPECT_EQ(+table->entries[0]->value.v.i, 70);
    EXPECT_GE(table->entry_cap, table->count);
    EXPECT_GE(table->order_cap, table->order_count);
    Zorn_FreeObj(t);
}

}  // namespace
}  // namespace zornkrnl_test
