// Value records: what setters store and own, copies, release, and the
// misuse the kernel refuses.
#include <cstring>
#include <string>

#include "kernel_fixture.h"

namespace zornkrnl_test {
namespace {

using ValuesTest = KernelTest;

// Each setter copies into a fresh host heap block and appends a NUL; each row gives, for one kind,
// the stored len, the payload bytes and the NUL bytes expected after them.
TEST_F(ValuesTest, SettersCopyIntoTheHostHeapWithAppendedNul) {
    const char narrow[] = "a\0b";
    // The explicit length of 4 keeps the embedded NUL unit.
    const std::u16string wide(u"x\0y\u4E2D", 4);
    TObject* v = Zorn_NewObjects(3);
    Zorn_SetStringEx(ctx, &v[0], narrow, 3);
    Zorn_SetWStringEx(ctx, &v[1], U16(wide), static_cast<int32_t>(wide.size()));
    Zorn_SetBin(ctx, &v[2], narrow, 3);

    struct Row {
        int type;
        int32_t len;
        std::size_t bytes;  // payload bytes before the appended NUL
        std::size_t nul;
        const void* source;
    } rows[] = {{ZT_STRING, 4, 3, 1, narrow}, {ZT_WSTRING, 5, 8, 2, wide.data()}, {ZT_BINARY, 3, 3, 1, narrow}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].type, rows[i].type);
        EXPECT_EQ(+v[i].len, +rows[i].len);
        EXPECT_EQ(v[i].hflags & ZF_OWNED, ZF_OWNED);
        // Unary plus yields plain pointers to compare, and the copy must not be the caller's
        // buffer.
        EXPECT_NE(+v[i].v.p, rows[i].source) << "copied, not borrowed";
        const auto* p = static_cast<const char*>(v[i].v.p);
        EXPECT_EQ(std::memcmp(p, rows[i].source, rows[i].bytes), 0);
        // Binary values also get a zero byte after the payload, even though their len leaves it
        // out.
        EXPECT_EQ(std::string(p + rows[i].bytes, rows[i].nul), std::string(rows[i].nul, '\0'));
    }
    // The length functions report the payload without its terminator, counted in bytes or in
    // UTF-16 units.
    EXPECT_EQ(Zorn_StringLen(&v[0]), 3);
    EXPECT_EQ(Zorn_WStringLen(&v[1]), 4);
    EXPECT_EQ(Zorn_StringLen(&v[2]), 3);
    // Each setter call made one heap block.
    EXPECT_EQ(Stats().heap_blocks, baseline.heap_blocks + 3);
    Zorn_FreeObjs(v, 3);
}

TEST_F(ValuesTest, ConstStringsAreBorrowedAndCopiesOfThemOwned) {
    static const char text[] = "const text";
    static const char16_t wide[] = u"wide";
    TObject* v = Zorn_NewObjects(2);
    // The const setters store the caller's pointer, so the static arrays must outlive the values;
    // no context is passed.
    Zorn_SetConstStringEx(nullptr, &v[0], text, 5);
    Zorn_SetConstWStringEx(nullptr, &v[1], reinterpret_cast<const uint16_t*>(wide), 4);
    EXPECT_EQ(+v[0].v.s, text);
    // The length of 5 plus one for the terminator, and the borrowed buffer is not marked as owned.
    EXPECT_EQ(+v[0].len, 6);
    EXPECT_EQ(v[0].hflags & ZF_OWNED, 0);
    EXPECT_EQ(Zorn_StringLen(&v[0]), 5);
    EXPECT_EQ(+v[1].len, 5);
    EXPECT_EQ(v[1].hflags & ZF_OWNED, 0);
    // Borrowing allocates nothing.
    EXPECT_EQ(Stats().heap_blocks, baseline.heap_blocks);

    TObject* copy = Zorn_DupObject(ctx, &v[0]);
    EXPECT_NE(+copy->v.s, text);
    EXPECT_EQ(copy->hflags & ZF_OWNED, ZF_OWNED);
    // The copy holds only the five borrowed characters plus a NUL, "const", and not the whole
    // array.
    EXPECT_EQ(std::string(copy->v.s), "const");
    Zorn_FreeObj(copy);
    Zorn_FreeObjs(v, 2);  // must not free the borrowed buffers
}

TEST_F(ValuesTest, OverwritingAndCopyingReturnEverythingToBaseline) {
    TObject* v = Zorn_NewObject();
    Zorn_SetString(ctx, v, "first");
    Zorn_SetString(ctx, v, "second");  // the first buffer goes back
    // Overwriting released the first buffer, so only one block remains.
    EXPECT_EQ(Stats().heap_blocks, baseline.heap_blocks + 1);
    TObject* dup = Zorn_DupObject(ctx, v);
    EXPECT_NE(+dup->v.s, +v->v.s);
    EXPECT_EQ(Stats().heap_blocks, baseline.heap_blocks + 2);
    Zorn_SetInt(ctx, v, 3);
    // Setting v to an integer and copying it over dup release both string buffers, so the blocks
    // return to baseline while both records still count as objects.
    Zorn_CopyObject(ctx, dup, v);
    EXPECT_EQ(dup->type, ZT_INT);
    EXPECT_EQ(Stats().heap_blocks, baseline.heap_blocks);
    EXPECT_EQ(Stats().objects, baseline.objects + 2);
    Zorn_FreeObj(dup);
    Zorn_FreeObj(v);
}

TEST_F(ValuesTest, ASetterMayReadFromTheValueItOverwrites) {
    TObject* v = Zorn_NewObject();
    Zorn_SetString(ctx, v, "prefix-rest");
    // The source points into v's own buffer, 4 bytes from offset 7, so the setter must take the
    // text before it releases the old buffer.
    Zorn_SetStringEx(ctx, v, v->v.s + 7, 4);
    EXPECT_EQ(std::string(v->v.s), "rest");

    // A table value replaced by one of its own elements.
    Zorn_ForceTable(ctx, v, 1);
    Zorn_SetString(ctx, Zorn_HashSetInt(ctx, v->v.t, 0), "inner");
    // The source is an element of the table that v holds, so the copy must be made before that
    // table goes; the tables counter then returns to baseline.
    Zorn_CopyObject(ctx, v, Zorn_HashGetInt(v->v.t, 0));
    EXPECT_EQ(v->type, ZT_STRING);
    EXPECT_EQ(std::string(v->v.s), "inner");
    EXPECT_EQ(Stats().tables, baseline.tables);
    Zorn_FreeObj(v);
}

TEST_F(ValuesTest, SettersLeaveTheTemporaryFlagAlone) {
    // A record on the stack: only its content is released, never the record itself.
    TObject v{};
    v.type = ZT_NIL;
    v.temp = 1;
    Zorn_SetString(ctx, &v, "x");
    EXPECT_EQ(v.temp, 1);
    // Releasing the content resets the type to nil but keeps temp.
    Zorn_FreeObjectContent(&v);
    EXPECT_EQ(v.type, ZT_NIL);
    EXPECT_EQ(v.temp, 1);
}

TEST_F(ValuesTest, PluginReleaseOfATemporaryBufferThenContentReleaseIsSafe) {
    // The plug-in's temporary rule frees the buffer and clears the pointer;
    // a later Zorn_FreeObjectContent must not free it again.
    TObject v{};
    v.type = ZT_NIL;
    v.temp = 1;
    Zorn_SetString(ctx, &v, "temp");
    // Acts as the plug-in would: the buffer is freed directly and the pointer is cleared.
    Zorn_Free(v.v.p);
    v.v.p = nullptr;
    Zorn_FreeObjectContent(&v);
    // The blocks back at baseline show the buffer was freed once and the null pointer was not
    // freed again.
    EXPECT_EQ(Stats().heap_blocks, baseline.heap_blocks);
}

TEST_F(ValuesTest, EmptyValues) {
    TObject* v = Zorn_NewObjects(3);
    // An empty string still gets a one-byte buffer holding the NUL, so len is 1.
    Zorn_SetStringEx(ctx, &v[0], "", 0);
    // Empty binary keeps no buffer at all, with len 0 and a null pointer, yet Zorn_AsString reads
    // it as "".
    Zorn_SetBin(ctx, &v[1], nullptr, 0);
    // A null string pointer is stored as empty text.
    Zorn_SetString(ctx, &v[2], nullptr);
    EXPECT_EQ(+v[0].len, 1);
    EXPECT_STREQ(v[0].v.s, "");
    EXPECT_EQ(+v[1].len, 0);
    EXPECT_EQ(+v[1].v.p, nullptr);
    EXPECT_STREQ(Zorn_AsString(&v[1]), "");
    EXPECT_STREQ(v[2].v.s, "");
    Zorn_FreeObjs(v, 3);
}

TEST_F(ValuesTest, TypeChecks) {
    // Index 0 holds an int, 1 a real, 2 an int64, 3 a string, 4 a wide string, 5 binary, 6 a table
    // and 7 nil.
    TObject* v = Zorn_NewObjects(8);
    Zorn_SetInt(ctx, &v[0], 1);
    Zorn_SetReal(ctx, &v[1], 1.5);
    Zorn_SetInt64(ctx, &v[2], 1);
    Zorn_SetString(ctx, &v[3], "s");
    Zorn_SetWString(ctx, &v[4], U16(u"w"));
    Zorn_SetBin(ctx, &v[5], "b", 1);
    Zorn_ForceTable(ctx, &v[6], 0);
    // v[7] stays nil
    struct Row {
        int (*check)(const TObject*);
        const char* name;
        const char* expected;  // one flag per value above
    } rows[] = {
        {Zorn_NumberCheck, "NumberCheck", "11100000"},         {Zorn_StringCheck, "StringCheck", "00010000"},
        {Zorn_StringCheck2, "StringCheck2", "00011000"},       {Zorn_StringCheckAll, "StringCheckAll", "00011100"},
        {Zorn_StringCheckCompatible, "Compatible", "11111100"}, {Zorn_AnyCheck, "AnyCheck", "00000000"},
    };
    // Each check builds one flag per value in index order, so "11100000" means only the three
    // numbers pass; every check also returns 0 for nullptr.
    for (const Row& row : rows) {
        std::string got;
        for (int i = 0; i < 8; ++i) got += row.check(&v[i]) ? '1' : '0';
        EXPECT_EQ(got, row.expected) << row.name;
        EXPECT_EQ(row.check(nullptr), 0) << row.name;
    }
    Zorn_FreeObjs(v, 8);
}

using ValuesDeathTest = KernelTest;

TEST_F(ValuesDeathTest, MisuseAbortsWithAMessage) {
    // The threadsafe style re-executes the test binary for each death test instead of forking the
    // running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A pointer into a stack array was never returned by Zorn_Malloc.
    EXPECT_DEATH(
        {
            char local[64] = {};
            Zorn_Free(local + 32);
        },
        "zornkrnl: Zorn_Free: .* is not a Zorn_Malloc block");
    // The second free is reported either by the kernel or, under AddressSanitizer, by its
    // use-after-free report.
    EXPECT_DEATH(
        {
            void* p = Zorn_Malloc(8);
            Zorn_Free(p);
            Zorn_Free(p);
        },
        "already released|heap-use-after-free");
    // A table element lives inside its table, not in a record allocation of its own.
    EXPECT_DEATH(
        {
            TObject* t = Zorn_NewHash(ctx, 0);
            Zorn_FreeObj(Zorn_HashSetInt(ctx, t->v.t, 1));
        },
        "Zorn_FreeObj: .* is not a value record");
    // An array of records must be released with its exact count, and never with the single-record
    // call.
    EXPECT_DEATH(Zorn_FreeObjs(Zorn_NewObjects(3), 2), "holds 3 records, not 2");
    EXPECT_DEATH(Zorn_FreeObj(Zorn_NewObjects(2)), "release it with Zorn_FreeObjs");
    EXPECT_DEATH(
        {
            TObject* v = Zorn_NewObject();
            Zorn_Free(v);
        },
        "is a value record .*, not a Zorn_Malloc block");
    // The shared nil value refuses writes through setters, and the next Zorn_GetGlobalNilObj
    // detects a write made directly.
    EXPECT_DEATH(Zorn_SetInt(ctx, Zorn_GetGlobalNilObj(), 1), "write into the shared nil value");
    EXPECT_DEATH(
        {
            Zorn_GetGlobalNilObj()->type = ZT_INT;
            Zorn_GetGlobalNilObj();
        },
        "shared nil value .* was written to");
    // A null pointer is accepted only with a length of 0, as the empty-value test shows.
    EXPECT_DEATH(Zorn_SetStringEx(ctx, Zorn_NewObject(), nullptr, 3), "NULL text with a length of 3");
}

TEST_F(ValuesTest, HeapBlocksAreCountedAndReallocKeepsTheBlock) {
    void* p = Zorn_Malloc(4);
    std::memcpy(p, "abc", 4);
    EXPECT_EQ(Stats().heap_blocks, baseline.heap_blocks + 1);
    // Growing the block to 1 << 20 bytes keeps its contents, and it still counts as a single
    // block.
    p = Zorn_Realloc2(p, 1 << 20);
    EXPECT_STREQ(static_cast<char*>(p), "abc");
    EXPECT_EQ(Stats().heap_blocks, baseline.heap_blocks + 1);
    // A null pointer with a size of 0 still yields a real block, which must then be freed.
    void* q = Zorn_Realloc2(nullptr, 0);
    ASSERT_NE(q, nullptr);
    Zorn_Free(q);
    Zorn_Free(p);
    // Freeing nullptr is accepted.
    Zorn_Free(nullptr);
}

}  // namespace
}  // namespace zornkrnl_test
