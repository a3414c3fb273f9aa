// Code-page conversion: GB18030, UTF-8, the ANSI code page, substitution
// and the "GB18030 not available" switch.
#include <string>

#include "kernel_fixture.h"

namespace zornkrnl_test {
namespace {

const char kChineseGb[] = "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4";  // 中文测试 in GB18030
const std::u16string kChinese = u"\u4E2D\u6587\u6D4B\u8BD5";

std::u16string ToWide(uint32_t cp, const std::string& in) {
    const int32_t n = Zr_MultiByteToWide(cp, in.data(), static_cast<int32_t>(in.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    if (n > 0) {
        EXPECT_EQ(Zr_MultiByteToWide(cp, in.data(), static_cast<int32_t>(in.size()),
                                     reinterpret_cast<uint16_t*>(out.data()), n),
                  n);
    }
    return out;
}

std::string FromWide(uint32_t cp, const std::u16string& in, int* used, const char* substitute = "?") {
    const auto* src = reinterpret_cast<const uint16_t*>(in.data());
    const auto len = static_cast<int32_t>(in.size());
    const int32_t n = Zr_WideToMultiByte(cp, src, len, nullptr, 0, substitute, used);
    std::string out(static_cast<std::size_t>(n), '\0');
    if (n > 0) {
        EXPECT_EQ(Zr_WideToMultiByte(cp, src, len, out.data(), n, substitute, used), n);
    }
    return out;
}

class CodePageTest : public KernelTest {
protected:
    // The defaults, whatever the environment running the tests says.
    ScopedEnv ansi_{"ZORN_ANSI_CODEPAGE", std::nullopt};
    ScopedEnv gb_{"ZORN_DISABLE_GB18030", std::nullopt};
};

TEST_F(CodePageTest, Gb18030RoundTripOfChineseText) {
    EXPECT_EQ(Zr_IsValidCodePage(ZR_CP_GB18030), 1);
    int used = -1;
    EXPECT_EQ(FromWide(ZR_CP_GB18030, kChinese, &used), kChineseGb);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(ToWide(ZR_CP_GB18030, kChineseGb), kChinese);
    // A character outside the BMP goes through GB18030's four-byte form.
    const std::u16string emoji = u"\U0001F600";
    EXPECT_EQ(ToWide(ZR_CP_GB18030, FromWide(ZR_CP_GB18030, emoji, &used)), emoji);
}

TEST_F(CodePageTest, Utf8) {
    int used = 0;
    EXPECT_EQ(FromWide(ZR_CP_UTF8, kChinese, nullptr, nullptr), "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95");
    EXPECT_EQ(ToWide(ZR_CP_UTF8, "\xE4\xB8\xAD"), u"\u4E2D");
    // Invalid input becomes U+FFFD per bad byte, a lone surrogate becomes U+FFFD as well.
    EXPECT_EQ(ToWide(ZR_CP_UTF8, "a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(FromWide(ZR_CP_UTF8, std::u16string(u"x") + char16_t(0xD800) + u"y", &used), "x\xEF\xBF\xBDy");
}

TEST_F(CodePageTest, AnsiSubstitutesWhatItCannotHold) {
    int used = 0;
    EXPECT_EQ(FromWide(ZR_CP_ACP, u"caf\u00E9 \u20AC", &used), "caf\xE9 \x80") << "Windows-1252 by default";
    EXPECT_EQ(used, 0);
    EXPECT_EQ(FromWide(ZR_CP_ACP, u"a\u4E2Db", &used), "a?b");
    EXPECT_EQ(used, 1);
    EXPECT_EQ(FromWide(ZR_CP_ACP, u"\u4E2D", &used, "#"), "#");
    EXPECT_EQ(FromWide(ZR_CP_ACP, u"\U0001F600", &used), "?") << "a surrogate pair is one character";
    EXPECT_EQ(ToWide(ZR_CP_ACP, "\xE9"), u"\u00E9");
}

TEST_F(CodePageTest, AnsiCodePageFromTheEnvironment) {
    ScopedEnv latin1("ZORN_ANSI_CODEPAGE", std::string("ISO-8859-1"));
    int used = 0;
    EXPECT_EQ(FromWide(ZR_CP_ACP, u"\u20AC", &used), "?");
    EXPECT_EQ(used, 1);
    ScopedEnv bogus("ZORN_ANSI_CODEPAGE", std::string("NO-SUCH-CHARSET"));
    EXPECT_EQ(Zr_IsValidCodePage(ZR_CP_ACP), 0);
    EXPECT_EQ(Zr_WideToMultiByte(ZR_CP_ACP, U16(u"a"), 1, nullptr, 0, nullptr, nullptr), 0);
}

TEST_F(CodePageTest, Gb18030CanBeSwitchedOff) {
    ScopedEnv off("ZORN_DISABLE_GB18030", std::string("1"));
    EXPECT_EQ(Zr_IsValidCodePage(ZR_CP_GB18030), 0);
    EXPECT_EQ(Zr_MultiByteToWide(ZR_CP_GB18030, kChineseGb, 8, nullptr, 0), 0);
    EXPECT_EQ(Zr_WideToMultiByte(ZR_CP_GB18030, U16(kChinese), 4, nullptr, 0, "?", nullptr), 0);
    // The host's own narrow text of a wide string falls back to the ANSI code page.
    TObject* v = Zorn_NewObject();
    Zorn_SetWString(ctx, v, U16(u"\u00E9\u4E2D"));
    EXPECT_EQ(std::string(Zorn_AsString(v)), "\xE9?");
    Zorn_FreeObj(v);
}

TEST_F(CodePageTest, LengthsAndBuffers) {
    // -1: up to and including the NUL.
    EXPECT_EQ(Zr_MultiByteToWide(ZR_CP_UTF8, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(Zr_WideToMultiByte(ZR_CP_UTF8, U16(u"abc"), -1, nullptr, 0, nullptr, nullptr), 4);
    // Embedded NUL bytes are ordinary characters with an explicit length.
    EXPECT_EQ(ToWide(ZR_CP_GB18030, std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
    int used = 0;
    EXPECT_EQ(FromWide(ZR_CP_GB18030, std::u16string(u"a\0b", 3), &used), std::string("a\0b", 3));
    // An output that is too small fails instead of truncating.
    uint16_t small[2];
    EXPECT_EQ(Zr_MultiByteToWide(ZR_CP_UTF8, "abc", 3, small, 2), 0);
    char narrow[3];
    EXPECT_EQ(Zr_WideToMultiByte(ZR_CP_GB18030, U16(kChinese), 4, narrow, 3, nullptr, nullptr), 0);
    // Empty and absent input.
    EXPECT_EQ(Zr_MultiByteToWide(ZR_CP_UTF8, "", 0, nullptr, 0), 0);
    EXPECT_EQ(Zr_MultiByteToWide(ZR_CP_UTF8, nullptr, 3, nullptr, 0), 0);
    EXPECT_EQ(Zr_IsValidCodePage(12345678), 0);
    EXPECT_EQ(Zr_IsValidCodePage(936), 1) << "other Windows code pages by their CP name";
}

}  // namespace
}  // namespace zornkrnl_test
