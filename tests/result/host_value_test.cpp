// The one delivery of data-layer values into host values, by value type and
// rule set, with values no backend hands over (or not on every machine):
// spans of time beyond a day, dates of year 0, unsigned 64-bit values above
// 2^63 - 1 in a dynamic value, integers held in C++ types POCO alone uses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <Poco/Data/DataException.h>
#include <Poco/Data/Date.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/Timespan.h>
#include <Poco/UTFString.h>
#include <zorn.h>

#include "rendered.h"
#include "result/host_value.h"
#include "result/output_targets.h"
#include "test_host.h"

namespace dbi {
namespace {

using namespace std::string_literals;
using Poco::Dynamic::Var;
using test::Rendered;

// Fixture that delivers one value at a time into a fresh host integer and reports either what that
// integer became or, when the delivery is refused, the refusal's message.
class HostValue : public test::HostTest {
protected:
    // The value delivered by `rules`, rendered; a refusal's message.
    std::string delivered(const Var& value, const HostValueRules& rules) {
        // The destination starts as integer 77 so a refusal can be told apart from a delivery. Any
        // other rendering after a throw means the destination was partly written.
        TObject* dest = host().integer(77);
        try {
            ValueToHost(host().context(), dest, value, rules);
        } catch (const Poco::Data::DataException& e) {
            EXPECT_EQ(Rendered(dest), "i32:77") << "a refusal leaves the destination as it was";
            return e.message();
        }
        return Rendered(dest);
    }
};

// One value and its expected rendering under the three rule sets. Target and parameter rules share
// one expectation because only times differ between them and column rules.
struct Case {
    const char* what;
    Var value;
    std::string asColumn;  // by the rules of a column (times as day fractions)
    std::string asTarget;  // by the rules of a typed target or parameter (times as text); empty: as asColumn
};

TEST_F(HostValue, EachTypeArrivesAsTheKindThatHoldsItExactly) {
    // Three bytes with a NUL in the middle, so the blob case shows that the length comes from the
    // value and not from a terminator.
    const unsigned char bytes[] = {'a', 0, 'b'};
    // Kinds follow the C++ type, not the value. An unsigned 32-bit 2^31 is past the 32-bit signed
    // range and arrives as i64, while an Int64 of -7 still arrives as i64. Dates are day numbers,
    // with 2024-02-29 at 45351. A date-time adds the day fraction: 12:00:00.250 gives 45351.5 +
    // 0.25/86400 = 45351.500002893517, and the 999 microseconds are dropped. Before day 0 the
    // fraction counts away from zero: 1899-12-29 is day -1, and 06:00 makes it -1.25, not -0.75.
    const std::vector<Case> cases = {
        {"bool", Var(true), "i32:1", ""},
        {"i8", Var(Poco::Int8(-5)), "i32:-5", ""},
        {"u8", Var(Poco::UInt8(200)), "i32:200", ""},
        {"i16", Var(Poco::Int16(-300)), "i32:-300", ""},
        {"u16", Var(Poco::UInt16(65535)), "i32:65535", ""},
        {"i32", Var(Poco::Int32(-7)), "i32:-7", ""},
        {"u32 below 2^31", Var(Poco::UInt32(2147483647u)), "i32:2147483647", ""},
        {"u32 of 2^31", Var(Poco::UInt32(2147483648u)), "i64:2147483648", ""},
        {"u32 largest", Var(Poco::UInt32(4294967295u)), "i64:4294967295", ""},
        {"i64 that would fit 32 bits", Var(Poco::Int64(-7)), "i64:-7", ""},
        {"u64 of 2^63-1", Var(Poco::UInt64(9223372036854775807u)), "i64:9223372036854775807", ""},
        {"long long", Var(static_cast<long long>(5000000000)), "i64:5000000000", ""},
        {"unsigned long long", Var(static_cast<unsigned long long>(7)), "i64:7", ""},
        {"f32", Var(1.5f), "real:1.5", ""},
        {"NaN", Var(std::nan("")), "real:nan", ""},
        {"infinity", Var(HUGE_VAL), "real:inf", ""},
        {"text with a NUL", Var("a\0b"s), "str:\"a\0b\""s, ""},
        {"wide text with a NUL", Var(Poco::UTF16String(reinterpret_cast<const Poco::UTF16Char*>(u"a\0b"), 3)),
         "str:\"a\0b\""s, "wstr:\"a\0b\""s},
        {"blob", Var(Poco::Data::BLOB(bytes, 3)), "bin:\"a\0b\""s, ""},
        {"clob", Var(Poco::Data::CLOB("x\0y", 3)), "str:\"x\0y\""s, ""},
        {"date", Var(Poco::Data::Date(2024, 2, 29)), "real:45351", ""},
        {"first date", Var(Poco::Data::Date(1, 1, 1)), "real:-693593", ""},
        {"last date", Var(Poco::Data::Date(9999, 12, 31)), "real:2958465", ""},
        {"date-time before day 0", Var(Poco::DateTime(1899, 12, 29, 6, 0, 0)), "real:-1.25", ""},
        {"date-time keeps milliseconds, drops microseconds", Var(Poco::DateTime(2024, 2, 29, 12, 0, 0, 250, 999)),
         "real:45351.500002893517", ""},
        {"time of day", Var(Poco::Data::Time(9, 5, 7)), "real:0.37855324074074076", "str:\"09:05:07\""},
        {"span below zero", Var(Poco::Timespan(0, -10, 0, 0, 0)), "real:-0.41666666666666669",
         "str:\"-10:00:00\""},
        {"span over 24 hours", Var(Poco::Timespan(0, 25, 30, 0, 0)), "real:1.0625", "str:\"25:30:00\""},
        {"span of a sub-second", Var(Poco::Timespan(0, 0, 0, 1, 500000)), "real:1.1574074074074073e-05",
         "str:\"00:00:01\""},
        {"empty is nil", Var(), "nil", ""},
    };
    // Times split by rule set. Column rules give a day fraction: 09:05:07 is 32707/86400 =
    // 0.37855..., and -10 hours is -10/24. Target and parameter rules give text, which keeps hours
    // past a day as "25:30:00". Both drop the half second of the sub-second span: 1 second is
    // 1/86400 = 1.157e-05.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(delivered(c.value, HostValueRules::Column("v")), c.asColumn);
        const std::string typed = c.asTarget.empty() ? c.asColumn : c.asTarget;
        // The names given to Target and Parameter appear only in refusal messages. No case here is
        // refused, so they do not show in the expected strings.
        EXPECT_EQ(delivered(c.value, HostValueRules::Target("@@x target 1")), typed);
        EXPECT_EQ(delivered(c.value, HostValueRules::Parameter("argument 1 (@x)")), typed);
    }
}

TEST_F(HostValue, WideTextRules) {
    HostValueRules wide = HostValueRules::Column("v");
    wide.wide = true;
    EXPECT_EQ(delivered(Var("a\0\xE4\xB8\xAD"s), wide), "wstr:\"a\0\\u4E2D\""s);
    EXPECT_EQ(delivered(Var("a\xFF"s), wide),
              "column v: its text is not UTF-8, so @unicode cannot widen it; read it without @unicode, or name its "
              "character set with @encoding");
}

// Each rule set names where the value was going and what to do instead.
TEST_F(HostValue, WhatNoHostKindHoldsIsRefusedNamingWhereItWasGoing) {
    // The value and date parts of each message are shared. Each rule set adds the name it was
    // given as a prefix and its own advice after.
    const std::string above = "the value 18446744073709551615 is above 9223372036854775807, the largest host integer";
    const std::string year0 = "the date 0000-01-01 is outside the years 1 to 9999 that a host date number holds";
    const struct {
        Var value;
        std::string what;
    } values[] = {
        {Var(std::numeric_limits<Poco::UInt64>::max()), above},
        {Var(std::numeric_limits<unsigned long long>::max()), above},
        {Var(Poco::Data::Date(0, 1, 1)), year0},
        {Var(Poco::DateTime(0, 1, 1, 10, 0, 0)), year0},
    };
    // Both the POCO and the standard unsigned 64-bit types, and both Date and DateTime of year 0,
    // must give the same message.
    for (const auto& v : values) {
        SCOPED_TRACE(v.what);
        EXPECT_EQ(delivered(v.value, HostValueRules::Column("v")), "column v: " + v.what + "; select it as text");
        // A target's advice offers two ways out, selecting as text or declaring @@str, while a
        // parameter's only says to bind as @str.
        EXPECT_EQ(delivered(v.value, HostValueRules::Target("@@u64 target 2")),
                  "@@u64 target 2: " + v.what + "; select it as text, or declare the target @@str");
        EXPECT_EQ(delivered(v.value, HostValueRules::Parameter("argument 1 (@u64)")),
                  "argument 1 (@u64): " + v.what + "; bind it as @str");
    }
}

// Binder values go through the same delivery: a scalar as its value, every
// element of a vector as its own.
TEST_F(HostValue, BinderValuesAndTheirVectorsTakeTheSameRules) {
    const HostValueRules rules = HostValueRules::Parameter("argument 1");
    // One element above 2^63-1 refuses the whole u64 vector with the parameter's message. The
    // element 1 before it does not appear in the result.
    const struct {
        const char* what;
        BindValue value;
        std::string expected;
    } cases[] = {
        {"u32 vector", std::vector<Poco::UInt32>{1, 4000000000u}, "{0: i32:1, 1: i64:4000000000}"},
        {"string vector keeps NUL bytes", std::vector<std::string>{"a\0b"s}, "{0: str:\"a\0b\"}"s},
        {"string keeps NUL bytes", "a\0b"s, "str:\"a\0b\""s},
        {"time vector as text", std::vector<Poco::Data::Time>{Poco::Data::Time(9, 5, 7)}, "{0: str:\"09:05:07\"}"},
        {"u64 vector element above 2^63-1", std::vector<Poco::UInt64>{1, Poco::UInt64(1) << 63},
         "argument 1: the value 9223372036854775808 is above 9223372036854775807, the largest host integer; bind it "
         "as @str"},
        {"date of year 0", Poco::Data::Date(0, 1, 1),
         "argument 1: the date 0000-01-01 is outside the years 1 to 9999 that a host date number holds; bind it as "
         "@str"},
        {"dynamic span", Var(Poco::Timespan(0, -10, 0, 0, 0)), "str:\"-10:00:00\""},
    };
    // A refusal lands in the catch, so expected holds either the rendering or the whole message,
    // prefix and advice included.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TObject* dest = host().integer(77);
        try {
            // Vectors arrive as host tables keyed from 0, each element taking its own kind, so {1,
            // 4000000000} mixes i32 and i64. A dynamic span under parameter rules arrives as text.
            BinderValueToHost(host().context(), dest, c.value, rules);
            EXPECT_EQ(Rendered(dest), c.expected);
        } catch (const Poco::Data::DataException& e) {
            EXPECT_EQ(e.message(), c.expected);
        }
    }
}

}  // namespace
}  // namespace dbi
