/*
 * Checks convert_between, which converts text from one named character set to another under a Skip
 * or Stop policy, and convert_charset, which keeps the text when a name is unknown. Table-driven
 * cases cover known pairs, letter case in names, empty text and text with NULs, output that
 * outgrows the first buffer, and what Skip drops where Stop throws CharsetConversionError. Because
 * converters are reused, one test checks that a failed or stateful conversion leaves nothing
 * behind for the next, on one thread and on four. Unknown names throw UnknownCharsetError under
 * either policy.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "plugin/charset.h"

namespace dbi {
namespace {

using namespace std::string_literals;

const std::string mingUtf8 = "\xE5\x90\x8D\xE5\xAD\x97";  // 名字
// The GBK form of mingUtf8, as the conversion cases expect in both directions.
const std::string mingGbk = "\xC3\xFB\xD7\xD6";

// Joins piece the given number of times, so a count of zero or less gives empty text.
std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(ConvertBetween, ConvertsAndSkips) {
    struct Case {
        const char* what;
        std::string text;
        const char* to;
        const char* from;
        CharsetPolicy policy;
        std::string expected;
    };
    const auto Skip = CharsetPolicy::Skip;
    const auto Stop = CharsetPolicy::Stop;
    // Latin-1 to UTF-8 doubles every accented letter: more than the first
    // output buffer holds.
    const std::string longLatin1 = repeat("caf\xE9 ", 5000);
    const std::string longUtf8 = repeat("caf\xC3\xA9 ", 5000);
    // Each case names the target set first and the source set second, the order in which
    // convert_between takes them.
    const Case cases[] = {
        {"UTF-8 to ISO-8859-1", "caf\xC3\xA9", "ISO-8859-1", "UTF-8", Stop, "caf\xE9"},
        {"ISO-8859-1 to UTF-8", "caf\xE9", "UTF-8", "ISO-8859-1", Stop, "caf\xC3\xA9"},
        {"UTF-8 to CP1252", "5 \xE2\x82\xAC", "CP1252", "UTF-8", Stop, "5 \x80"},
        {"CP1252 to UTF-8", "5 \x80", "UTF-8", "CP1252", Stop, "5 \xE2\x82\xAC"},
        {"UTF-8 to GBK", mingUtf8, "GBK", "UTF-8", Stop, mingGbk},
        {"GBK to UTF-8", mingGbk, "UTF-8", "GBK", Skip, mingUtf8},
        {"names ignore letter case", mingGbk, "utf-8", "gbk", Stop, mingUtf8},
        {"empty text", "", "GBK", "UTF-8", Stop, ""},
        {"ASCII text into a set that widens it", "id", "UTF-16LE", "UTF-8", Stop, "i\0d\0"s},
        {"ASCII bytes out of a set that widens", "i\0d\0"s, "UTF-8", "UTF-16LE", Stop, "id"},
        {"NUL bytes are text", "a\0b"s, "UTF-16LE", "UTF-8", Stop, "a\0\0\0b\0"s},
        {"output larger than the first buffer", longLatin1, "UTF-8", "ISO-8859-1", Stop, longUtf8},
        {"skip: an invalid byte is dropped", "a\xFF" "b", "GBK", "UTF-8", Skip, "ab"},
        {"skip: what the target lacks is dropped", "a\xF0\x9F\x98\x80" "b", "GBK", "UTF-8", Skip, "ab"},
        // Dropping only the lead byte would let the trail byte through as '@'.
        {"skip: a whole two-byte character is dropped", "\x81\x40z", "ISO-8859-1", "GBK", Skip, "z"},
        {"skip: an incomplete sequence at the end is dropped", "a\xE5\x90", "GBK", "UTF-8", Skip, "a"},
        {"skip: many drops in a long text", repeat("abc\xFF", 3000), "ISO-8859-1", "UTF-8", Skip, repeat("abc", 3000)},
        {"skip: drops while the output grows", repeat("\xE9\xE9\x81", 3000), "UTF-8", "CP1252", Skip,
         repeat("\xC3\xA9\xC3\xA9", 3000)},
        {"a stateful target ends in its initial state", "\xE6\x97\xA5", "ISO-2022-JP", "UTF-8", Stop,
         "\x1B$BF|\x1B(B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The comparison is between std::string values, so embedded NULs count.
        EXPECT_EQ(convert_between(c.text, c.to, c.from, c.policy), c.expected);
    }
}

// Stop throws CharsetConversionError on every input here, while Skip takes the same input without
// throwing.
TEST(ConvertBetween, StopRefusesWhatSkipDrops) {
    struct Case {
        const char* what;
        std::string text;
        const char* to;
        const char* from;
    };
    // The last case puts the invalid byte after 100000 valid ones, at the very end of a long
    // conversion.
    const Case cases[] = {
        {"an invalid byte", "a\xFF" "b", "GBK", "UTF-8"},
        {"a character the target lacks", "a\xF0\x9F\x98\x80" "b", "GBK", "UTF-8"},
        {"an incomplete sequence at the end", "a\xE5\x90", "GBK", "UTF-8"},
        {"a late invalid byte in a long text", repeat("x", 100000) + "\xFF", "ISO-8859-1", "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(convert_between(c.text, c.to, c.from, CharsetPolicy::Stop), CharsetConversionError);
        EXPECT_NO_THROW(convert_between(c.text, c.to, c.from, CharsetPolicy::Skip));
    }
}

// Converters are kept and reused; what one conversion leaves in a
// converter (a stateful target's shift state, a failure halfway) must not
// reach the next one, on this thread or on another.
TEST(ConvertBetween, EveryConversionStartsAfresh) {
    const std::string ri = "\xE6\x97\xA5";  // 日
    // The output the Stop conversion of ri is expected to give, kept as one string.
    const std::string riJis = "\x1B$BF|\x1B(B";
    // Fails after 日 was written in the two-byte shift state.
    EXPECT_THROW(convert_between(ri + "\xFF", "ISO-2022-JP", "UTF-8", CharsetPolicy::Stop), CharsetConversionError);
    // Right after the failure, the same pair of sets converts ri cleanly, so no shift state was
    // carried over.
    EXPECT_EQ(convert_between(ri, "ISO-2022-JP", "UTF-8", CharsetPolicy::Stop), riJis);
    // Under Skip the invalid byte is dropped, and the output still ends with the same closing
    // sequence.
    EXPECT_EQ(convert_between("a" + ri + "\xFF", "ISO-2022-JP", "UTF-8", CharsetPolicy::Skip), "a" + riJis);
    EXPECT_EQ(convert_between(ri, "ISO-2022-JP", "UTF-8", CharsetPolicy::Skip), riJis);

    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        // Thread t converts t+1 repetitions, so the four threads push texts of different lengths
        // through the reused converters.
        threads.emplace_back([&, t] {
            const std::string text = repeat("x" + ri, t + 1);
            // Each repetition adds the same complete sequence, because every ri follows an x.
            const std::string expected = repeat("x\x1B$BF|\x1B(B", t + 1);
            for (int i = 0; i < 500; ++i) {
                // Mismatches are counted in an atomic instead of being asserted inside the thread.
                if (convert_between(text, "ISO-2022-JP", "UTF-8", CharsetPolicy::Stop) != expected) ++wrong;
                if (convert_between(mingUtf8, "GBK", "UTF-8", CharsetPolicy::Stop) != mingGbk) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// An unknown name on either side fails, and the message lists the target first, then the source.
TEST(ConvertBetween, UnknownNamesAreRefusedUnderBothPolicies) {
    struct Case {
        const char* to;
        const char* from;
        const char* message;
    };
    const Case cases[] = {
        {"UTF-8", "NO-SUCH-CODEPAGE", "Invalid or unsupported charset:UTF-8 or NO-SUCH-CODEPAGE"},
        {"NO-SUCH-SET", "UTF-8", "Invalid or unsupported charset:NO-SUCH-SET or UTF-8"},
    };
    for (const auto& c : cases) {
        for (CharsetPolicy policy : {CharsetPolicy::Skip, CharsetPolicy::Stop}) {
            SCOPED_TRACE(std::string(c.to) + " from " + c.from);
            // try/catch is used instead of EXPECT_THROW so that the message can be checked; an
            // exception of any other type escapes and fails the test.
            try {
                convert_between("SELECT 1", c.to, c.from, policy);
                ADD_FAILURE() << "accepted";
            } catch (const UnknownCharsetError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
}

// Result and SQL text never fail on a conversion: they stay as they were.
TEST(ConvertCharset, KeepsTheTextWhenANameIsUnknown) {
    // An unknown target or source returns the input unchanged.
    EXPECT_EQ(convert_charset(mingUtf8, "NO-SUCH-SET", "UTF-8"), mingUtf8);
    EXPECT_EQ(convert_charset(mingUtf8, "GBK", "NO-SUCH-SET"), mingUtf8);
    // An invalid byte is dropped rather than thrown, as under Skip.
    EXPECT_EQ(convert_charset("a\xFF" "b", "GBK", "UTF-8"), "ab");
}

}  // namespace
}  // namespace dbi
