/*
 * Checks the conversions between host date numbers and calendar values. A date number counts days
 * from 1899-12-30 as day 0, with the fraction as the time of day, and runs from -693593
 * (0001-01-01) to 2958465.99999999 (9999-12-31 23:59:59.999). The tests decode and encode such
 * numbers and match every valid day against the host kernel's own encoders. They read host numbers
 * and texts into the data layer's date, time and date-time types, and check the refusals for
 * values outside the calendar or with sub-seconds a time cannot hold. The last test formats times
 * and spans as text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>

#include <Poco/Exception.h>
#include <fmt/format.h>
#include <zorn.h>

#include "result/date_time.h"
#include "result/value_refused.h"

namespace dbi {
namespace {

// The fields are compared as one formatted string, so a failure shows all of them at once.
struct Fields {
    int y, mo, d, h, mi, s, ms;
};

std::string show(const Fields& f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", f.y, f.mo, f.d, f.h, f.mi, f.s, f.ms);
    return buf;
}

std::string showDt(const Poco::DateTime& dt) {
    return show(Fields{dt.year(), dt.month(), dt.day(), dt.hour(), dt.minute(), dt.second(), dt.millisecond()});
}

// A host value built on the stack; released by the test.
struct Host {
    // Host owns the content of this value and frees it in its destructor.
    TObject v{};
    Host() { v.type = ZT_NIL; }
    ~Host() { Zorn_FreeObjectContent(&v); }
    static Host number(double d) { Host h; Zorn_SetReal(nullptr, &h.v, d); return h; }
    static Host text(const std::string& s) { Host h; Zorn_SetStringEx(nullptr, &h.v, s.data(), (int32_t)s.size()); return h; }
    static Host wide(const std::u16string& s) {
        Host h;
        Zorn_SetWStringEx(nullptr, &h.v, reinterpret_cast<const uint16_t*>(s.data()), (int32_t)s.size());
        return h;
    }
    // Resetting the source to nil leaves the moved-from destructor nothing to free, so each value
    // is freed once; the factories and the case arrays rely on this move.
    Host(Host&& o) noexcept : v(o.v) { o.v = TObject{}; o.v.type = ZT_NIL; }
};

// Host numbers into calendar fields: the decomposition, the rounding of half a
// millisecond, the clamp at the top and the end of the calendar at the bottom.
TEST(DateNumbers, DecodeToCalendarFields) {
    struct Case {
        double number;
        Fields expected;  // year 0: no calendar date
    };
    // 0.5 is noon of day 0. -1.25 is day -1 (1899-12-29) plus a quarter day counted forward from
    // that midnight, so 06:00. Times round to the nearest millisecond, and a rounding that reaches
    // 24:00 moves to the next midnight, as 45000.9999999999 does. Day 60 is 1900-02-28 and day 61
    // is 1900-03-01.
    const Case cases[] = {
        {0, {1899, 12, 30, 0, 0, 0, 0}},
        {0.5, {1899, 12, 30, 12, 0, 0, 0}},
        {-1.25, {1899, 12, 29, 6, 0, 0, 0}},                // the fraction counts forward from midnight
        {-1.9999999999, {1899, 12, 30, 0, 0, 0, 0}},         // 1899-12-29 23:59:59.99999 rounds forward
        {-0.9999999999, {1899, 12, 31, 0, 0, 0, 0}},         // day 0's last instant rounds to day 1
        {-2.0000000001, {1899, 12, 28, 0, 0, 0, 0}},
        {45000.9999999999, {2023, 3, 16, 0, 0, 0, 0}},       // rounds up to the next day's midnight
        {45000.99999999, {2023, 3, 15, 23, 59, 59, 999}},    // stays on its day
        {45351.4244444444, {2024, 2, 29, 10, 11, 12, 0}},
        {60, {1900, 2, 28, 0, 0, 0, 0}},
        {61, {1900, 3, 1, 0, 0, 0, 0}},                      // 1900 has no 29 February
        {2958465.99999999, {9999, 12, 31, 23, 59, 59, 999}},
        {2958466.5, {9999, 12, 31, 12, 0, 0, 0}},            // above the last date: clamped
        {1e9, {9999, 12, 31, 0, 0, 0, 0}},
        {-693593, {1, 1, 1, 0, 0, 0, 0}},
        {-693593.5, {1, 1, 1, 12, 0, 0, 0}},
        {-693594, {0, 0, 0, 0, 0, 0, 0}},                    // before 0001-01-01
        {-1e9, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const CalendarDate d = DecodeDayNumber(c.number);
        const TimeOfDay t = TimeOfDayOf(c.number);
        Fields got{d.year, d.month, d.day, t.hour, t.minute, t.second, t.millisecond};
        // A number with no calendar date is compared only on its zeroed date; its time fields are
        // masked.
        if (c.expected.y == 0) got.h = got.mi = got.s = got.ms = 0;
        EXPECT_EQ(show(got), show(c.expected));
    }
}

TEST(DateNumbers, EncodeCalendarFields) {
    struct Case {
        Fields f;
        std::optional<double> day;  // none: not a date
        double dateTime;
    };
    // 1899-12-29 06:00 encodes as -1.25: the date gives -1 and the quarter day is subtracted, the
    // reverse of decoding. An impossible date has no day number and a date-time of 0, and an
    // invalid time leaves the date alone. 9999-12-31 23:59:59.999 adds 86399999 of the 86400000
    // milliseconds in a day.
    const Case cases[] = {
        {{1899, 12, 30, 12, 0, 0, 0}, 0, 0.5},
        {{1899, 12, 29, 6, 0, 0, 0}, -1, -1.25},             // negative days: the fraction is subtracted
        {{2024, 2, 29, 12, 0, 0, 0}, 45351, 45351.5},
        {{2023, 2, 29, 12, 0, 0, 0}, std::nullopt, 0},        // no such day: 0
        {{1900, 2, 29, 0, 0, 0, 0}, std::nullopt, 0},
        {{2000, 2, 29, 0, 0, 0, 0}, 36585, 36585},
        {{2024, 4, 31, 0, 0, 0, 0}, std::nullopt, 0},
        {{2024, 13, 1, 0, 0, 0, 0}, std::nullopt, 0},
        {{0, 12, 31, 0, 0, 0, 0}, std::nullopt, 0},
        {{10000, 1, 1, 0, 0, 0, 0}, std::nullopt, 0},
        {{1, 1, 1, 0, 0, 0, 0}, -693593, -693593},
        {{9999, 12, 31, 23, 59, 59, 999}, 2958465, 2958465 + 86399999.0 / 86400000.0},
        {{2024, 2, 29, 24, 0, 0, 0}, 45351, 45351},           // invalid time: the date alone
        {{2024, 2, 29, 10, 60, 0, 0}, 45351, 45351},
        {{2024, 2, 29, 10, 0, 0, 1000}, 45351, 45351},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.f));
        // -12345 is a sentinel, and the day is compared only when a number is expected.
        double day = -12345;
        const bool ok = EncodeDayNumber(c.f.y, c.f.mo, c.f.d, day);
        EXPECT_EQ(ok, c.day.has_value());
        if (c.day) {
            EXPECT_EQ(day, *c.day);
        }
        EXPECT_EQ(EncodeDateTimeNumber(c.f.y, c.f.mo, c.f.d, c.f.h, c.f.mi, c.f.s, c.f.ms), c.dateTime);
    }
}

// The host kernel encodes record-set columns, the binder uses the encoders
// here: both must give the same number for every valid date, and decoding
// must give the date back.
TEST(DateNumbers, AgreeWithTheHostKernelOnEveryDate) {
    int checked = 0;
    // Every valid day must decode to a date, encode back to the same number and equal
    // Zr_EncodeDate for that date.
    for (int day = -693593; day <= 2958465; ++day) {
        const CalendarDate d = DecodeDayNumber(day);
        double encoded = 0;
        ASSERT_TRUE(EncodeDayNumber(d.year, d.month, d.day, encoded)) << day;
        ASSERT_EQ(encoded, day);
        ASSERT_EQ(Zr_EncodeDate(d.year, d.month, d.day), encoded) << d.year << "-" << d.month << "-" << d.day;
        // Every 997th day also gets a time: the day times 7919, modulo 86400000 milliseconds. Day
        // 997 gives 7895243 ms, which is 02:11:35.243. llabs keeps the milliseconds non-negative
        // for negative days.
        if (day % 997 == 0) {  // times on a spread of days
            const int ms = static_cast<int>(std::llabs(static_cast<long long>(day) * 7919) % 86400000);
            const int h = ms / 3600000, mi = ms / 60000 % 60, s = ms / 1000 % 60, milli = ms % 1000;
            const double number = EncodeDateTimeNumber(d.year, d.month, d.day, h, mi, s, milli);
            ASSERT_EQ(Zr_EncodeDateTime(d.year, d.month, d.day, h, mi, s, milli), number) << day;
            const TimeOfDay t = TimeOfDayOf(number);
            ASSERT_EQ(t.hour * 3600000 + t.minute * 60000 + t.second * 1000 + t.millisecond, ms) << day;
            const CalendarDate back = DecodeDayNumber(number);
            // Decoding the date-time number must give back the date, whatever time is attached.
            ASSERT_EQ(back.year * 10000 + back.month * 100 + back.day, d.year * 10000 + d.month * 100 + d.day);
        }
        ++checked;
    }
    // This proves that no day was skipped: 2958465 + 693593 + 1 = 3652059 days.
    EXPECT_EQ(checked, 2958465 + 693593 + 1);
}

// Host values into the data layer's types.  Texts must have the shape of a
// date, a date and a time, or (for times) a time alone; the lenient parser
// of the data layer would otherwise read "yesterday" as 0000-01-01 and
// "10:11:12" as 0010-11-12.
TEST(HostDates, ReadNumbersAndTexts) {
    struct Case {
        const char* what;
        Host value;
        std::string dateTime, date, time;  // "" for none
    };
    // A time alone yields only a time. A text that names no real day or hour, has trailing words,
    // uses another field order or is empty gives nothing, and so does nil. A zone suffix is
    // accepted, but the fields are kept as written and not shifted by the offset.
    Case cases[] = {
        {"0.5", Host::number(0.5), "1899-12-30 12:00:00.000", "1899-12-30", "12:00:00"},
        {"-1.25", Host::number(-1.25), "1899-12-29 06:00:00.000", "1899-12-29", "06:00:00"},
        {"sortable text", Host::text("2024-02-29 10:11:12"), "2024-02-29 10:11:12.000", "2024-02-29", "10:11:12"},
        {"ISO 8601 with zone", Host::text("2024-02-29T10:11:12+08:00"), "2024-02-29 10:11:12.000", "2024-02-29",
         "10:11:12"},
        {"ISO 8601 in UTC", Host::text("2024-02-29T10:11:12Z"), "2024-02-29 10:11:12.000", "2024-02-29", "10:11:12"},
        {"wide text", Host::wide(u"2024-02-29 10:11:12"), "2024-02-29 10:11:12.000", "2024-02-29", "10:11:12"},
        {"a date alone", Host::text("2024-02-29"), "2024-02-29 00:00:00.000", "2024-02-29", "00:00:00"},
        {"a time alone is only a time", Host::text("10:11:12"), "", "", "10:11:12"},
        {"no such day", Host::text("2023-02-29 10:11:12"), "", "", ""},
        {"no such hour", Host::text("2024-02-29 24:00:00"), "", "", ""},
        {"not a date", Host::text("yesterday"), "", "", ""},
        {"trailing words", Host::text("2024-02-29 10:11:12 tomorrow"), "", "", ""},
        {"another order", Host::text("29.02.2024"), "", "", ""},
        {"empty", Host::text(""), "", "", ""},
        {"nil", Host(), "", "", ""},
        // Nothing is moved to a nearby date, and a fraction is kept.
        {"month 0", Host::text("2024-00-10"), "", "", ""},
        {"day 0", Host::text("2024-01-00 10:11:12"), "", "", ""},
        {"year 0", Host::text("0000-01-10"), "", "", ""},
        {"milliseconds", Host::text("2024-02-29 10:11:12.789"), "2024-02-29 10:11:12.789", "2024-02-29", "10:11:12"},
        {"milliseconds with a zone", Host::text("2024-02-29T10:11:12.5+08:00"), "2024-02-29 10:11:12.500",
         "2024-02-29", "10:11:12"},
        {"finer than microseconds", Host::text("2024-02-29 10:11:12.1234567"), "", "", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All three readers take the same value, and an empty expected string means that reader
        // returned nothing.
        const auto dt = HostToDateTime(&c.value.v);
        const auto date = HostToDate(&c.value.v);
        const auto time = HostToTime(&c.value.v);
        EXPECT_EQ(dt ? showDt(*dt) : "", c.dateTime);
        // Date and time are shown through a DateTime so one formatter serves both; the time sits
        // on an arbitrary day, and only its HH:MM:SS is compared.
        EXPECT_EQ(date ? showDt(Poco::DateTime(date->year(), date->month(), date->day())).substr(0, 10) : "", c.date);
        EXPECT_EQ(time ? showDt(Poco::DateTime(2000, 1, 1, time->hour(), time->minute(), time->second())).substr(11, 8)
                       : "",
                  c.time);
    }
}

TEST(HostDates, TimeDropsMillisecondsAndDateTimeKeepsThem) {
    // This is day 45000 plus 10:20:30.500 as a fraction of the 86400000 ms day.
    Host h = Host::number(45000 + (10 * 3600000 + 20 * 60000 + 30 * 1000 + 500) / 86400000.0);
    const auto time = HostToTime(&h.v);
    ASSERT_TRUE(time);
    EXPECT_EQ(show(Fields{0, 0, 0, time->hour(), time->minute(), time->second(), 0}), show(Fields{0, 0, 0, 10, 20, 30, 0}));
    const auto dt = HostToDateTime(&h.v);
    ASSERT_TRUE(dt);
    // The date-time keeps the 500 ms but nothing finer.
    EXPECT_EQ(dt->millisecond(), 500);
    EXPECT_EQ(dt->microsecond(), 0);
}

TEST(HostDates, NumbersWithoutACalendarDateAreRefusedNamingTheNumber) {
    const std::string range =
        " has no calendar date: date numbers run from -693593 (0001-01-01) to 2958465.99999999 (9999-12-31 "
        "23:59:59.999)";
    const std::pair<double, std::string> cases[] = {
        {-693594, "the date number -693594" + range},
        {-700000.5, "the date number -700000.5" + range},
        {2958466, "the date number 2958466" + range},
        {2958465.9999999999, fmt::format("the date number {}", 2958465.9999999999) + range},  // rounds to 10000-01-01
        {1e300, "the date number 1e+300" + range},
    };
    for (const auto& [number, message] : cases) {
        Host h = Host::number(number);
        // The unary plus turns each capture-less lambda into a plain function pointer, so both
        // readers fit one initializer list. Both must refuse with the same message.
        for (auto read : {+[](const TObject* v) { (void)HostToDate(v); }, +[](const TObject* v) { (void)HostToDateTime(v); }}) {
            try {
                read(&h.v);
                ADD_FAILURE() << number << " was not refused";
            } catch (const ValueRefused& e) {
                EXPECT_EQ(e.message(), message);
            }
        }
        EXPECT_TRUE(HostToTime(&h.v).has_value());  // a time of day has no calendar
    }
    Host last = Host::number(2958465.99999999);
    EXPECT_EQ(showDt(*HostToDateTime(&last.v)), "9999-12-31 23:59:59.999");
    Host first = Host::number(-693593.5);
    EXPECT_EQ(showDt(*HostToDateTime(&first.v)), "0001-01-01 12:00:00.000");
    // NaN is refused by the time reader too, unlike the numbers out of calendar range.
    Host nan = Host::number(std::nan(""));
    EXPECT_THROW(HostToDate(&nan.v), ValueRefused);
    EXPECT_THROW(HostToTime(&nan.v), ValueRefused);
}

// HostToExactTime refuses milliseconds, whether they come from text or from a number, while
// HostToTime drops them. The message shows the time as 10:11:12.789.
TEST(HostDates, ExactTimesRefuseAFractionOfASecond) {
    Host whole = Host::text("10:11:12");
    EXPECT_EQ(*HostToExactTime(&whole.v), Poco::Data::Time(10, 11, 12));
    Host noon = Host::number(0.5);
    EXPECT_EQ(*HostToExactTime(&noon.v), Poco::Data::Time(12, 0, 0));
    Host text = Host::text("10:11:12.789");
    Host number = Host::number((10 * 3600000 + 11 * 60000 + 12 * 1000 + 789) / 86400000.0);
    for (Host* h : {&text, &number}) {
        try {
            HostToExactTime(&h->v);
            ADD_FAILURE() << "not refused";
        } catch (const ValueRefused& e) {
            EXPECT_EQ(e.message(), "10:11:12.789 has a fraction of a second, which a time cannot hold; bind it with "
                                   "@datetime, or round it to whole seconds");
        }
    }
}

TEST(HostDates, TextFaultsSayWhatIsWrong) {
    // Each fault names the first failing field and its allowed range, and the day range follows
    // the month, 1 to 29 for 2024-02. A valid date text, or a number, gives an empty fault.
    const std::pair<Host, std::string> cases[] = {
        {Host::text("2024-00-10"), "the text \"2024-00-10\" is no date: month 0 is outside 1 to 12"},
        {Host::text("2024-02-30"), "the text \"2024-02-30\" is no date: day 30 is outside 1 to 29 for 2024-02"},
        {Host::text("0000-01-10"), "the text \"0000-01-10\" is no date: year 0 is outside 1 to 9999"},
        {Host::text("2024-01-10 24:00:00"), "the text \"2024-01-10 24:00:00\" is no date: hour 24 is outside 0 to 23"},
        {Host::text("yesterday"),
         "the text \"yesterday\" is no date: it is not written YYYY-MM-DD, YYYY-MM-DD HH:MM:SS[.fff]"},
        {Host::text("10:11:12"), "the text \"10:11:12\" is no date: it holds a time but no date"},
        {Host::text("2024-01-10"), ""},
        {Host::number(1), ""},
    };
    for (const auto& [value, message] : cases) EXPECT_EQ(DateTextFault(&value.v, false), message);
}

TEST(HostDates, FieldsAreReadOnlyAsNumbers) {
    TObject table{};
    table.type = ZT_NIL;
    Zorn_ForceTable(nullptr, &table, 2);
    Zorn_SetReal(nullptr, Zorn_HashSetSZString(nullptr, table.v.t, "when"), 45000.5);
    const char text[] = "2024-02-29 10:11:12";
    Zorn_SetStringEx(nullptr, Zorn_HashSetSZString(nullptr, table.v.t, "text"), text, sizeof text - 1);

    // A numeric field of 45000.5 gives 2023-03-15 12:00. A text field holding a valid date, and a
    // missing field, both give nothing.
    const auto when = FieldToDateTime(table.v.t, "when");
    ASSERT_TRUE(when);
    EXPECT_EQ(showDt(*when), show(Fields{2023, 3, 15, 12, 0, 0, 0}));
    EXPECT_FALSE(FieldToDateTime(table.v.t, "text"));
    EXPECT_FALSE(FieldToDateTime(table.v.t, "missing"));
    Zorn_FreeObjectContent(&table);
}

// TimeText pads each field to two digits. SpanText takes seconds, puts a minus before negative
// spans, and lets the hours pass 24 and two digits, as -838:59:59 shows.
TEST(TimeTexts, TimesOfDayAndSpans) {
    EXPECT_EQ(TimeText(9, 5, 7), "09:05:07");
    EXPECT_EQ(TimeText(23, 59, 59), "23:59:59");
    EXPECT_EQ(SpanText(0), "00:00:00");
    EXPECT_EQ(SpanText(-36000), "-10:00:00");
    EXPECT_EQ(SpanText(-1800), "-00:30:00");
    EXPECT_EQ(SpanText(25 * 3600 + 30 * 60), "25:30:00");
    EXPECT_EQ(SpanText(-(838 * 3600 + 59 * 60 + 59)), "-838:59:59");
}

}  // namespace
}  // namespace dbi
