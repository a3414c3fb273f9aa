#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "plugin/text.h"

namespace dbi {
namespace {

// "中文" in UTF-8 and in GB18030.
const std::string kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
const std::string kChineseGb = "\xD6\xD0\xCE\xC4";
const std::u16string kChineseWide = u"\u4E2D\u6587";

TEST(TextConversion, RoundTripsThroughEveryEncoding) {
    struct Case {
        std::string utf8, local;
        std::u16string wide;
    };
    const Case cases[] = {
        {"abc", "abc", u"abc"},
        {"", "", u""},
        {kChineseUtf8, kChineseGb, kChineseWide},
        {std::string("a\0b", 3), std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf8_to_wide(c.utf8), c.wide);
        EXPECT_EQ(wide_to_utf8(c.wide), c.utf8);
        EXPECT_EQ(utf8_to_local(c.utf8), c.local);
        EXPECT_EQ(local_to_utf8(c.local), c.utf8);
        EXPECT_EQ(local_to_wide(c.local), c.wide);
        EXPECT_EQ(wide_to_local(c.wide), c.local);
    }
}

TEST(TextConversion, ZeroLengthMeansUpToTheTerminator) {
    EXPECT_EQ(local_to_wide("abc", 0), u"abc");
    EXPECT_EQ(wide_to_local(u"abc", 0), "abc");
    EXPECT_EQ(local_to_wide(nullptr, 0), u"");
}

// The system conversion runs without its error flag: bytes that are not
// UTF-8 become replacement characters instead of failing the whole text.
TEST(TextConversion, InvalidUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(utf8_to_wide("a\xFF"), u"a\uFFFD");
}

TEST(TextConversion, WithoutGb18030TheAnsiCodePageServes) {
    ::setenv("ZORN_DISABLE_GB18030", "1", 1);
    EXPECT_EQ(wide_to_local(u"caf\u00E9"), "caf\xE9");            // Windows-1252
    EXPECT_EQ(wide_to_local(kChineseWide), "??");                  // not representable there
    EXPECT_EQ(local_to_wide(std::string("caf\xE9")), u"caf\u00E9");
    ::unsetenv("ZORN_DISABLE_GB18030");
    EXPECT_EQ(wide_to_local(kChineseWide), kChineseGb);
}

TEST(HostText, ReadsEveryStringKind) {
    TObject narrow{};
    narrow.type = ZT_STRING;
    char buffer[] = "abcdef";
    narrow.v.s = buffer;
    narrow.len = 4;  // three characters, whatever the buffer holds
    EXPECT_EQ(host_text(&narrow), "abc");
    narrow.len = 0;
    EXPECT_EQ(host_text(&narrow), "abcdef");

    TObject bytes{};
    Zorn_SetBin(nullptr, &bytes, "x\0y", 3);
    EXPECT_EQ(host_text(&bytes), std::string("x\0y", 3));
    Zorn_FreeObjectContent(&bytes);

    TObject wide{};
    Zorn_SetWStringEx(nullptr, &wide, reinterpret_cast<const uint16_t*>(kChineseWide.data()), 2);
    EXPECT_EQ(host_text(&wide), kChineseGb);
    Zorn_FreeObjectContent(&wide);

    TObject table{};
    table.type = ZT_NIL;
    Zorn_ForceTable(nullptr, &table, 1);
    ZTable* t = table.v.t;
    // A string key is kept as a string object: its text sits after the header.
    Zorn_SetInt(nullptr, Zorn_HashSetSZString(nullptr, t, "key"), 1);
    ASSERT_EQ(+t->order_count, 1);
    EXPECT_EQ(host_text(&t->order[0]->key), "key");
    EXPECT_EQ(host_text(&t->order[0]->value), "");  // a number is no text
    Zorn_FreeObjectContent(&table);
}

}  // namespace
}  // namespace dbi
