/*
 * Checks ColumnValueToHost, which writes one column value, held in a data-layer variant, into a
 * host object according to the column's type code. The settings choose whether a null becomes nil
 * or its type's zero value, whether text becomes wide, and which character sets text is converted
 * between. The fixture compares host heap-block and table counts before and after each test. run
 * presets each destination to 77, so a case that writes nothing shows. A value the host cannot
 * hold exactly is refused with a data exception that names the column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <Poco/Data/Date.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/Time.h>
#include <Poco/Data/DataException.h>
#include <Poco/DateTime.h>
#include <Poco/Exception.h>
#include <Poco/Timespan.h>
#include <Poco/UTFString.h>
#include <Poco/UUID.h>
#include <zorn.h>

#include "host_values.h"
#include "connector/values/column_type.h"
#include "result/column_value.h"

namespace dbi {
namespace {

using test::Expect;
using test::Matches;

// The defaults give nil for null, narrow text and no sets, and with no sets text bytes are copied
// unconverted.
struct Settings {
    bool nullAsNil = true;
    bool wide = false;
    std::string from, to;
};

// This copies the code units into the data layer's UTF-16 string type, one element for each
// element of the source.
Poco::UTF16String utf16(const std::u16string& s) {
    return Poco::UTF16String(reinterpret_cast<const Poco::UTF16Char*>(s.data()), s.size());
}

const std::string kZhongUtf8 = "\xE4\xB8\xAD";  // 中
const std::string kZhongGb = "\xD6\xD0";
const std::u16string kZhongWide = u"\u4E2D";
const char* kUuidText = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

// code is the column type code, and value is the variant the data layer delivered for that column.
struct Case {
    const char* what;
    int code;
    Poco::Dynamic::Var value;
    Settings settings;
    Expect expected;
};

class ColumnValue : public ::testing::Test {
protected:
    void SetUp() override { Zorn_GetStats(&before_); }
    void TearDown() override {
        ZornStats after{};
        Zorn_GetStats(&after);
        EXPECT_EQ(after.heap_blocks, before_.heap_blocks);
        EXPECT_EQ(after.tables, before_.tables);
    }

    static void run(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            TObject dest{};
            dest.type = ZT_NIL;
            // No case expects 77, so a case in which nothing is written fails instead of passing
            // on a leftover.
            Zorn_SetInt(nullptr, &dest, 77);  // overwritten, never kept
            // The third argument is the column name that refusal messages quote; nothing here is
            // refused.
            ColumnValueToHost(nullptr, c.code, "v", c.value, &dest, c.settings.nullAsNil, c.settings.wide,
                              c.settings.from, c.settings.to);
            EXPECT_TRUE(Matches(&dest, c.expected));
            Zorn_FreeObjectContent(&dest);
        }
    }

    ZornStats before_{};
};

TEST_F(ColumnValue, EveryTypeCode) {
    // wide widens text, gbk converts text from UTF-8 to GBK, and gbkWide converts first and then
    // widens.
    const Settings wide{true, true, "", ""};
    const Settings gbk{true, false, "UTF-8", "GBK"};
    const Settings gbkWide{true, true, "UTF-8", "GBK"};
    // Unsigned 32-bit values stay 32-bit integers up to 2147483647 and become 64-bit from
    // 2147483648. Unsigned 64-bit values fit up to 2^63 - 1. Floats widen to doubles and keep NaN
    // and the infinities. Wide string columns come out narrow as local bytes unless wide is set.
    // CLOB bytes ignore both sets and the wide option. Dates become day numbers, where 45351 is
    // 2024-02-29. Time spans become fractions of a day, negative or past 24 hours. Sub-second
    // parts of times and spans are dropped, so -1.5 s gives -1 s, and date-times keep milliseconds
    // but drop microseconds.
    run({
        {"bool", kBool, true, {}, Expect::i32(1)},
        {"bool false", kBool, false, {}, Expect::i32(0)},
        {"i8 sign-extended", kInt8, Poco::Int8(-5), {}, Expect::i32(-5)},
        {"u8 zero-extended", kUInt8, Poco::UInt8(250), {}, Expect::i32(250)},
        {"i16", kInt16, Poco::Int16(-30000), {}, Expect::i32(-30000)},
        {"u16", kUInt16, Poco::UInt16(65000), {}, Expect::i32(65000)},
        {"i32", kInt32, std::numeric_limits<Poco::Int32>::min(), {}, Expect::i32(std::numeric_limits<int32_t>::min())},
        {"u32 below 2^31", kUInt32, Poco::UInt32(2147483647u), {}, Expect::i32(2147483647)},
        {"u32 from 2^31 as a 64-bit integer", kUInt32, Poco::UInt32(2147483648u), {}, Expect::i64(2147483648)},
        {"u32 largest", kUInt32, Poco::UInt32(4294967295u), {}, Expect::i64(4294967295)},
        {"i64", kInt64, Poco::Int64(5000000000), {}, Expect::i64(5000000000)},
        {"u64 up to 2^63 - 1", kUInt64, Poco::UInt64(9223372036854775807u), {}, Expect::i64(9223372036854775807)},
        {"f32 widened", kFloat, 1.5f, {}, Expect::real(1.5)},
        {"f64", kDouble, 0.1, {}, Expect::real(0.1)},
        {"f64 NaN", kDouble, std::numeric_limits<double>::quiet_NaN(), {}, Expect::real(std::nan(""))},
        {"f64 -infinity", kDouble, -HUGE_VAL, {}, Expect::real(-HUGE_VAL)},
        {"f32 infinity widened", kFloat, HUGE_VALF, {}, Expect::real(HUGE_VAL)},
        {"text, bytes unconverted", kString, kZhongUtf8, {}, Expect::text(kZhongUtf8)},
        {"text keeps NUL bytes", kString, std::string("a\0b", 3), {}, Expect::text(std::string("a\0b", 3))},
        {"text converted between sets", kString, kZhongUtf8, gbk, Expect::text(kZhongGb)},
        {"text wide", kString, std::string("abc"), wide, Expect::wtext(u"abc")},
        {"text widened as UTF-8", kString, kZhongUtf8 + "\xC3\xA9", wide, Expect::wtext(kZhongWide + u"\u00E9")},
        {"text converted, then wide", kString, kZhongUtf8, gbkWide, Expect::wtext(kZhongWide)},
        {"text with an unknown set stays", kString, kZhongUtf8, {true, false, "UTF-8", "NO-SUCH-SET"},
         Expect::text(kZhongUtf8)},
        {"wide text narrow", kWString, utf16(kZhongWide), {}, Expect::text(kZhongGb)},
        {"wide text wide", kWString, utf16(kZhongWide), wide, Expect::wtext(kZhongWide)},
        {"blob", kBlob, Poco::Data::BLOB(reinterpret_cast<const unsigned char*>("\0\1\2"), 3), {},
         Expect::bin(std::string("\0\1\2", 3))},
        {"clob never converted, never wide", kClob, Poco::Data::CLOB(std::string("x\0y", 3)), gbkWide,
         Expect::text(std::string("x\0y", 3))},
        {"date", kDate, Poco::Data::Date(2024, 2, 29), {}, Expect::real(45351)},
        {"time drops sub-seconds", kTime, Poco::Data::Time(10, 20, 30), {}, Expect::real(Zr_EncodeTime(10, 20, 30, 0))},
        {"negative time span", kTime, Poco::Timespan(0, -10, 0, 0, 0), {}, Expect::real(-10.0 / 24)},
        {"time span past a day", kTime, Poco::Timespan(0, 25, 30, 0, 500000), {}, Expect::real(25.5 / 24)},
        {"time span of -00:00:01.5", kTime, Poco::Timespan(-1500000), {}, Expect::real(-1.0 / 86400)},
        {"date-time drops microseconds", kDateTime, Poco::DateTime(2024, 2, 29, 10, 11, 12, 345, 678), {},
         Expect::real(Zr_EncodeDateTime(2024, 2, 29, 10, 11, 12, 345))},
        {"uuid upper-cased", kUuid, Poco::UUID(kUuidText), {}, Expect::text("6BA7B810-9DAD-11D1-80B4-00C04FD430C8")},
        {"uuid wide", kUuid, Poco::UUID(kUuidText), wide, Expect::wtext(u"6BA7B810-9DAD-11D1-80B4-00C04FD430C8")},
        {"unknown as text", kUnknown, std::string("x"), {}, Expect::text("x")},
        {"unknown wide", 42, std::string("x"), wide, Expect::wtext(u"x")},
    });
}

TEST_F(ColumnValue, NullIsNilOrTheZeroValueOfItsType) {
    const Poco::Dynamic::Var null;
    const Settings zero{false, false, "", ""};
    const Settings zeroWide{false, true, "", ""};
    std::vector<Case> cases;
    // With nullAsNil on, a null gives nil for every code from 0 to 20, including 20, a code beyond
    // the named types.
    for (int code = 0; code <= 20; ++code) cases.push_back({"nil", code, null, {}, Expect::nil()});
    // With nullAsNil off, a null gives its type's zero. That is a 32-bit 0 for the small integers
    // and u32, a 64-bit 0 for i64 and u64, and 0.0 for floats, dates and times. Text, wide text,
    // uuid and unknown give an empty string, wide when asked, and a blob gives empty bytes. The
    // blob and clob cases pass the wide settings to show that they stay binary and narrow.
    const std::vector<Case> zeros = {
        {"bool", kBool, null, zero, Expect::i32(0)},       {"i8", kInt8, null, zero, Expect::i32(0)},
        {"u8", kUInt8, null, zero, Expect::i32(0)},        {"i16", kInt16, null, zero, Expect::i32(0)},
        {"u16", kUInt16, null, zero, Expect::i32(0)},      {"i32", kInt32, null, zero, Expect::i32(0)},
        {"u32", kUInt32, null, zero, Expect::i32(0)},      {"i64", kInt64, null, zero, Expect::i64(0)},
        {"u64", kUInt64, null, zero, Expect::i64(0)},      {"f32", kFloat, null, zero, Expect::real(0)},
        {"f64", kDouble, null, zero, Expect::real(0)},     {"str", kString, null, zero, Expect::text("")},
        {"str wide", kString, null, zeroWide, Expect::wtext(u"")},
        {"wstr", kWString, null, zero, Expect::text("")},  {"wstr wide", kWString, null, zeroWide, Expect::wtext(u"")},
        {"blob", kBlob, null, zeroWide, Expect::bin("")},  {"clob", kClob, null, zeroWide, Expect::text("")},
        {"date", kDate, null, zero, Expect::real(0)},      {"time", kTime, null, zero, Expect::real(0)},
        {"datetime", kDateTime, null, zero, Expect::real(0)},
        {"uuid", kUuid, null, zero, Expect::text("")},     {"uuid wide", kUuid, null, zeroWide, Expect::wtext(u"")},
        {"unknown", kUnknown, null, zero, Expect::text("")},
    };
    cases.insert(cases.end(), zeros.begin(), zeros.end());
    run(cases);
}

TEST_F(ColumnValue, AValueOfAnotherTypeIsTheDataLayersBadCast) {
    TObject dest{};
    dest.type = ZT_NIL;
    try {
        // Text in an integer column is not parsed. The data layer's own bad-cast exception, whose
        // message contains "Can not convert", passes through to the caller.
        ColumnValueToHost(nullptr, kInt32, "v", Poco::Dynamic::Var(std::string("12")), &dest, true, false, "", "");
        FAIL() << "no exception";
    } catch (const Poco::BadCastException& e) {
        EXPECT_NE(e.message().find("Can not convert"), std::string::npos) << e.message();
    }
    // A double in a date column is refused in the same way rather than being read as a day number.
    EXPECT_THROW(ColumnValueToHost(nullptr, kDate, "v", Poco::Dynamic::Var(45000.0), &dest, true, false, "", ""),
                 Poco::BadCastException);
    Zorn_FreeObjectContent(&dest);
}

// What no host value holds exactly is refused naming the column, never
// delivered as some other value; the destination is left as it was.
TEST_F(ColumnValue, ValuesTheHostCannotHoldAreRefusedByColumn) {
    struct Refused {
        const char* what;
        int code;  // -1: text read with @unicode
        Poco::Dynamic::Var value;
        const char* shows;
    };
    // The refused values are u64 from 2^63, dates and date-times of year 0, which no host day
    // number covers, and bytes that are not UTF-8 when text is to be widened.
    const std::vector<Refused> cases = {
        {"u64 from 2^63", kUInt64, Poco::UInt64(9223372036854775808u), "9223372036854775808"},
        {"u64 largest", kUInt64, std::numeric_limits<Poco::UInt64>::max(), "18446744073709551615"},
        {"date of year 0", kDate, Poco::Data::Date(0, 1, 1), "0000-01-01"},
        {"text that is no UTF-8, wide", -1, std::string("a\xFF" "b"), "not UTF-8"},
        {"date-time of year 0", kDateTime, Poco::DateTime(0, 3, 1, 10, 11, 12), "0000-03-01"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        TObject dest{};
        dest.type = ZT_NIL;
        Zorn_SetInt(nullptr, &dest, 77);
        try {
            const bool wide = c.code == -1;
            // The text case reads a string column with wide on, so its bytes must decode as UTF-8.
            ColumnValueToHost(nullptr, wide ? kString : c.code, "amount", c.value, &dest, true, wide, "", "");
            ADD_FAILURE() << "delivered: " << test::Show(&dest);
        } catch (const Poco::Data::DataException& e) {
            // Each message quotes the column as "column amount: " and shows the offending value.
            // Only refusals of a number or date, not of bad text, add the advice to select the
            // column as text.
            EXPECT_NE(e.message().find("column amount: "), std::string::npos) << e.message();
            EXPECT_NE(e.message().find(c.shows), std::string::npos) << e.message();
            if (c.code != -1) {
                EXPECT_NE(e.message().find("select it as text"), std::string::npos) << e.message();
            }
        }
        // The refusal comes before anything is written, so the destination still holds 77.
        EXPECT_TRUE(Matches(&dest, Expect::i32(77)));
        Zorn_FreeObjectContent(&dest);
    }
}

// Codes 0 to 19 have these names in order, and any code outside that range, above or below, is
// also named unknown.
TEST(ColumnTypes, Names) {
    const char* names[] = {"bool", "i8",  "u8",   "i16",  "u16",  "i32",  "u32",      "i64",  "u64",    "f32",
                           "f64",  "str", "wstr", "blob", "clob", "date", "time", "datetime", "uuid", "unknown"};
    for (int code = 0; code < 20; ++code) EXPECT_STREQ(column_type_name(code), names[code]) << code;
    EXPECT_STREQ(column_type_name(20), "unknown");
    EXPECT_STREQ(column_type_name(-1), "unknown");
}

}  // namespace
}  // namespace dbi
