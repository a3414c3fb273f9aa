// Typed annotations: the type names, host values and literals converted to
// the named type, and what does not convert.
#include <optional>
#include <string>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "bind/binder_error.h"
#include "bind/typed_value.h"
#include "test_host.h"

namespace dbi::test {
namespace {

Poco::UTF16String W(std::u16string_view s) { return Poco::UTF16String(s.begin(), s.end()); }

std::string MessageOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const Poco::Exception& e) {
        return e.message();
    }
    return "(nothing thrown)";
}

TEST(TypedValues, TypeNamesAreTheSixteenOfTheTable) {
    const std::pair<const char*, int> names[] = {
        {"i8", 1},   {"u8", 2},   {"i16", 3},  {"u16", 4},   {"i32", 5},   {"u32", 6},     {"i64", 7},  {"u64", 8},
        {"f32", 9},  {"f64", 10}, {"str", 11}, {"wstr", 12}, {"blob", 13}, {"date", 15},   {"time", 16}, {"datetime", 17}};
    for (const auto& [name, code] : names) EXPECT_EQ(TypeCodeOf(name), code) << name;
    // The fixed text first; a name one letter off a known one is named.
    const std::string types = " The types are i8, i16, i32, i64, u8, u16, u32, u64, f32, f64, str, wstr, blob, date, "
                              "time and datetime; in, out and io are written after =>";
    const std::pair<const char*, std::string> others[] = {
        {"in", "\"in\" is no type name."},          {"out", "\"out\" is no type name."},
        {"io", "\"io\" is no type name."},          {"I32", "\"I32\" is no type name; did you mean @i32?"},
        {"", "\"\" is no type name."},              {"bool", "\"bool\" is no type name."},
        {"uuid", "\"uuid\" is no type name."},      {"limt", "\"limt\" is no type name; did you mean @limit?"},
        {"datetiem", "\"datetiem\" is no type name; did you mean @datetime?"},
    };
    for (const auto& [other, words] : others)
        EXPECT_EQ(MessageOf([&] { TypeCodeOf(other); }), "@ should has type: " + words + types) << other;
}

using HostTyped = HostTest;

TEST_F(HostTyped, HostValuesConvertExactly) {
    auto typed = [&](const TObject* v, const char* type) { return HostToTypedValue(v, TypeCodeOf(type)); };
    EXPECT_EQ(std::get<Poco::Int8>(*typed(host().integer(-128), "i8")), -128);
    EXPECT_EQ(std::get<Poco::UInt8>(*typed(host().integer(255), "u8")), 255);
    EXPECT_EQ(std::get<Poco::Int32>(*typed(host().real(7.0), "i32")), 7);
    EXPECT_EQ(std::get<Poco::UInt64>(*typed(host().real(1e19), "u64")), 10000000000000000000ULL);
    EXPECT_EQ(std::get<Poco::Int64>(*typed(host().real(-9223372036854775808.0), "i64")), INT64_MIN);
    EXPECT_EQ(std::get<double>(*typed(host().int64(9007199254740992LL), "f64")), 9007199254740992.0);
    EXPECT_EQ(std::get<Poco::UInt32>(*typed(host().int64(4294967295LL), "u32")), 4294967295u);
    EXPECT_EQ(std::get<Poco::Int64>(*typed(host().int64(-5000000000LL), "i64")), -5000000000LL);
    EXPECT_EQ(std::get<Poco::UInt64>(*typed(host().str("18446744073709551615"), "u64")),
              18446744073709551615ULL);
    EXPECT_FALSE(typed(host().str("18446744073709551616"), "u64").has_value());
    EXPECT_FALSE(typed(host().str("-1"), "u64").has_value());
    EXPECT_EQ(std::get<double>(*typed(host().integer(3), "f64")), 3.0);
    EXPECT_EQ(std::get<std::string>(*typed(host().str(std::string("a\0b", 3)), "str")), std::string("a\0b", 3));
    EXPECT_EQ(std::get<Poco::UTF16String>(*typed(host().str("w\xC3\xA9"), "wstr")), W(u"w\u00e9"));
    EXPECT_EQ(std::get<Poco::UTF16String>(*typed(host().wstr(u"w\u00e9"), "wstr")), W(u"w\u00e9"));
    EXPECT_EQ(std::get<Blob>(*typed(host().bytes(std::string("\0\1", 2)), "blob")).size(), 2u);
    EXPECT_EQ(std::get<Poco::Data::Date>(*typed(host().real(1.0), "date")), Poco::Data::Date(1899, 12, 31));
    EXPECT_EQ(std::get<Poco::Data::Date>(*typed(host().str("2024-02-29"), "date")), Poco::Data::Date(2024, 2, 29));
    EXPECT_EQ(std::get<Poco::Data::Time>(*typed(host().real(0.5), "time")), Poco::Data::Time(12, 0, 0));
    const Poco::DateTime at = std::get<Poco::DateTime>(*typed(host().str("2024-02-29 10:11:12"), "datetime"));
    EXPECT_EQ(at, Poco::DateTime(2024, 2, 29, 10, 11, 12));

    // What the type does not take gives nothing.
    EXPECT_FALSE(typed(host().str("x"), "i8").has_value());
    EXPECT_FALSE(typed(host().nil(), "i32").has_value());
    EXPECT_FALSE(typed(host().integer(1), "wstr").has_value());
    EXPECT_FALSE(typed(host().array({1, 2}), "str").has_value());
}

// A value of the right kind that the type cannot hold is refused, never
// clamped, wrapped or cut.
TEST_F(HostTyped, ValuesTheTypeCannotHoldAreRefused) {
    struct Case {
        const TObject* value;
        const char* type;
        std::string message;
    };
    const Case cases[] = {
        {host().integer(300), "i8", "the number 300 does not fit i8 (-128 to 127); give a value in that range, or another type"},
        {host().integer(-1), "u32", "the number -1 does not fit u32 (0 to 4294967295); give a value in that range, or another type"},
        {host().int64(5000000000LL), "i32",
         "the number 5000000000 does not fit i32 (-2147483648 to 2147483647); give a value in that range, or another type"},
        {host().real(7.9), "i32",
         "the number 7.9 does not fit i32 (-2147483648 to 2147483647, whole numbers only); give a value in that range, "
         "or another type"},
        {host().real(1e20), "u64",
         "the number 1e+20 does not fit u64 (0 to 18446744073709551615, whole numbers only); give a value in that "
         "range, or another type"},
        {host().real(9223372036854775808.0), "i64",
         "the number 9.223372036854776e+18 does not fit i64 (-9223372036854775808 to 9223372036854775807, whole "
         "numbers only); give a value in that range, or another type"},
        {host().int64(9007199254740993LL), "f64", "the number 9007199254740993 cannot be held exactly as f64; bind it as i64 or text"},
        {host().real(1e39), "f32", "the number 1e+39 cannot be held exactly as f32; bind it as f64"},
        {host().str("a\xFF" "b"), "wstr",
         "the text is not UTF-8 (byte 0xFF at offset 1) and cannot be widened; pass it as @str or @blob, or fix its "
         "encoding"},
        {host().str("\xC0\xAF"), "wstr",
         "the text is not UTF-8 (byte 0xC0 at offset 0) and cannot be widened; pass it as @str or @blob, or fix its "
         "encoding"},
        {host().str("2024-00-10"), "date", "the text \"2024-00-10\" is no date: month 0 is outside 1 to 12"},
        {host().str("yesterday"), "date",
         "the text \"yesterday\" is no date: it is not written YYYY-MM-DD, YYYY-MM-DD HH:MM:SS[.fff]"},
        {host().real(1e300), "datetime",
         "the date number 1e+300 has no calendar date: date numbers run from -693593 (0001-01-01) to "
         "2958465.99999999 (9999-12-31 23:59:59.999)"},
    };
    for (const Case& c : cases) {
        try {
            HostToTypedValue(c.value, TypeCodeOf(c.type));
            ADD_FAILURE() << c.message << ": not refused";
        } catch (const ValueRefused& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(TypedValues, LiteralsConvertOnlyFromTheirOwnKind) {
    auto typed = [](const ArgValue& v, const char* type) { return ArgToTypedValue(v, TypeCodeOf(type)); };
    EXPECT_EQ(std::get<Poco::Int32>(*typed(int32_t{5}, "i32")), 5);
    EXPECT_THROW(typed(int32_t{300}, "i8"), ValueRefused);
    EXPECT_THROW(typed(int32_t{-1}, "u16"), ValueRefused);
    EXPECT_EQ(std::get<Poco::UInt16>(*typed(int32_t{65535}, "u16")), 65535);
    EXPECT_THROW(typed(std::string("a\xFF" "b"), "wstr"), ValueRefused);
    EXPECT_FALSE(typed(int32_t{5}, "i64").has_value());
    EXPECT_FALSE(typed(int64_t{5}, "i32").has_value());
    EXPECT_EQ(std::get<Poco::Int64>(*typed(int64_t{5}, "i64")), 5);
    EXPECT_FALSE(typed(int32_t{3}, "f64").has_value());
    EXPECT_EQ(std::get<float>(*typed(2.5, "f32")), 2.5f);
    EXPECT_EQ(std::get<std::string>(*typed(std::string("s"), "str")), "s");
    EXPECT_EQ(std::get<Poco::UTF16String>(*typed(std::string("\xC3\xA9"), "wstr")), W(u"\u00e9"));
    EXPECT_EQ(std::get<Blob>(*typed(std::string("ab"), "blob")).size(), 2u);
    EXPECT_EQ(std::get<Poco::Data::Time>(*typed(0.5, "time")), Poco::Data::Time(12, 0, 0));
    EXPECT_EQ(std::get<Poco::Data::Date>(*typed(int32_t{1}, "date")), Poco::Data::Date(1899, 12, 31));
    EXPECT_EQ(std::get<Poco::DateTime>(*typed(45351.5, "datetime")), Poco::DateTime(2024, 2, 29, 12, 0, 0));

    EXPECT_EQ(MessageOf([&] { typed(int32_t{1}, "time"); }),
              "@datetime should be datetime type: @time takes a day fraction as a real (0.5 is noon) or a time text "
              "such as \"12:30:00\"; it was given an integer");
    EXPECT_EQ(MessageOf([&] { typed(int32_t{1}, "datetime"); }),
              "@datetime should be datetime type: @datetime takes a host date number as a real or a text such as "
              "\"2024-02-29 12:30:00\"; it was given an integer");
    // Literal date texts convert as the same texts in variables do.
    EXPECT_EQ(std::get<Poco::Data::Date>(*typed(std::string("2024-02-29"), "date")), Poco::Data::Date(2024, 2, 29));
    EXPECT_EQ(std::get<Poco::Data::Time>(*typed(std::string("10:11:12"), "time")), Poco::Data::Time(10, 11, 12));
    EXPECT_EQ(std::get<Poco::DateTime>(*typed(std::string("2024-02-29 10:30:00"), "datetime")),
              Poco::DateTime(2024, 2, 29, 10, 30, 0));
    EXPECT_THROW(typed(std::string("2023-02-29"), "date"), ValueRefused);
    EXPECT_EQ(MessageOf([&] { typed(int64_t{1}, "date"); }),
              "@date should be date type: @date takes a host date number (days since 1899-12-30) or a date text "
              "such as \"2024-02-29\"; it was given a 64-bit integer");
}

}  // namespace
}  // namespace dbi::test
