// Values that client libraries hand over as text, read into their column's
// exact type: what reads, and what is refused rather than guessed.
#include <gtest/gtest.h>

#include <string>

#include <Poco/Data/DataException.h>
#include <Poco/Data/Date.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Timespan.h>
#include <fmt/format.h>
#include <Poco/UUID.h>

#include "connector/values/native_text.h"
#include "connector/values/column_type.h"

namespace dbi {
namespace {

// The value in a comparable text form.
std::string show(int code, const Poco::Dynamic::Var& v) {
    // Poco's extract throws if the Var holds another type, so each branch also checks that
    // TextToValue produced the column's exact type.
    switch (code) {
    case kDate: {
        const auto& d = v.extract<Poco::Data::Date>();
        return Poco::DateTimeFormatter::format(Poco::DateTime(d.year(), d.month(), d.day()), "%Y-%m-%d");
    }
    case kTime: {
        // A time that does not fit a day, negative or 24 hours and more, comes back as a Timespan
        // rather than a Poco::Data::Time.
        if (v.type() == typeid(Poco::Timespan)) {  // a span: negative, or of a day and more
            const Poco::Timespan& span = v.extract<Poco::Timespan>();
            // Division truncates toward zero: "-00:30:00.5" is -1800500000 µs, giving -1800 s and
            // so "span -00:30:00".
            const Poco::Timespan::TimeDiff s = span.totalMicroseconds() / Poco::Timespan::SECONDS;
            const Poco::Timespan::TimeDiff a = s < 0 ? -s : s;
            // The sign is printed apart from the magnitude: for "-838:59:59", a = 3019199 splits
            // into 838, 59 and 59.
            return fmt::format("span {}{:02}:{:02}:{:02}", s < 0 ? "-" : "", a / 3600, a / 60 % 60, a % 60);
        }
        const auto& t = v.extract<Poco::Data::Time>();
        // The date 2000-01-01 only lets the formatter print the clock part; seconds are whole, so
        // "10:20:30.5" shows as "10:20:30".
        return Poco::DateTimeFormatter::format(Poco::DateTime(2000, 1, 1, t.hour(), t.minute(), t.second()), "%H:%M:%S");
    }
    // %F prints six fractional digits, so "2024-02-29T10:11:12" is expected as "…12.000000".
    case kDateTime: return Poco::DateTimeFormatter::format(v.extract<Poco::DateTime>(), "%Y-%m-%d %H:%M:%S.%F");
    case kUuid: return v.extract<Poco::UUID>().toString();
    case kBool: return v.extract<bool>() ? "true" : "false";
    case kInt8: return std::to_string(v.extract<Poco::Int8>());
    case kUInt8: return std::to_string(v.extract<Poco::UInt8>());
    case kInt16: return std::to_string(v.extract<Poco::Int16>());
    case kUInt32: return std::to_string(v.extract<Poco::UInt32>());
    case kInt64: return std::to_string(v.extract<Poco::Int64>());
    case kUInt64: return std::to_string(v.extract<Poco::UInt64>());
    // std::to_string prints six decimals, which is why 1.5 is expected as "1.500000" and infinity
    // as "inf".
    case kFloat: return std::to_string(v.extract<float>());
    case kDouble: return std::to_string(v.extract<double>());
    // Other codes, kString among them, are read back as text, so a long decimal must come through
    // exactly as given.
    default: return v.extract<std::string>();
    }
}

TEST(NativeText, ReadsEachTypeOrRefusesTheText) {
    struct Case {
        int code;
        std::string text;
        std::string expected;  // "" : refused
    };
    const Case cases[] = {
        {kBool, "t", "true"},
        {kBool, "f", "false"},
        {kBool, "1", "true"},
        {kBool, "yes", ""},
        {kInt8, "-128", "-128"},
        {kInt8, "128", ""},                    // does not fit
        {kUInt8, "255", "255"},
        {kUInt8, "-1", ""},
        {kInt16, "12x", ""},
        {kUInt32, "4294967295", "4294967295"},
        {kInt64, "-9223372036854775808", "-9223372036854775808"},
        {kUInt64, "18446744073709551615", "18446744073709551615"},
        {kFloat, "1.5", "1.500000"},
        {kDouble, "+2.5", "2.500000"},
        {kDouble, "Infinity", "inf"},
        {kDouble, "1,5", ""},
        {kString, "12345678901234567890.1234567890", "12345678901234567890.1234567890"},
        {kDate, "2024-02-29", "2024-02-29"},
        {kDate, "2023-02-29", ""},
        {kDate, "0000-00-00", ""},             // MySQL's zero date has no calendar date
        {kDate, "0044-03-15 BC", ""},
        {kDate, "2024-01-00", ""},             // MySQL's day 0
        {kDate, "infinity", ""},
        {kTime, "10:20:30.5", "10:20:30"},
        {kTime, "10:20:30+02", "10:20:30"},
        {kTime, "24:00:00", "span 24:00:00"},     // PostgreSQL's end of the day
        {kTime, "-838:59:59", "span -838:59:59"},  // MySQL's TIME is a span
        {kTime, "-00:30:00.5", "span -00:30:00"},
        {kTime, "100:00:00", "span 100:00:00"},
        {kTime, "10:60:00", ""},
        {kTime, "-1:00:00", ""},
        {kDateTime, "2024-02-29 10:11:12.345678", "2024-02-29 10:11:12.345678"},
        {kDateTime, "2024-02-29T10:11:12", "2024-02-29 10:11:12.000000"},
        {kDateTime, "2024-02-29 10:11:12.5+05:30", "2024-02-29 10:11:12.500000"},  // the zone is not applied
        {kDateTime, "2024-02-29", ""},
        {kDateTime, "infinity", ""},
        {kUuid, "6ba7b810-9dad-11d1-80b4-00c04fd430c8", "6ba7b810-9dad-11d1-80b4-00c04fd430c8"},
        {kUuid, "not-a-uuid", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(column_type_name(c.code)) + " '" + c.text + "'");
        // An empty expected text means TextToValue must refuse the text with a DataException.
        if (c.expected.empty()) {
            try {
                // Any return counts as a failure, whatever value was read.
                TextToValue(c.code, c.text, "col");
                ADD_FAILURE() << "read";
            } catch (const Poco::Data::DataException& e) {
                // The message must name the column passed in, here "col", as "column col".
                EXPECT_NE(e.message().find("column col"), std::string::npos) << e.message();
            }
        } else {
            EXPECT_EQ(show(c.code, TextToValue(c.code, c.text, "col")), c.expected);
        }
    }
}

}  // namespace
}  // namespace dbi
