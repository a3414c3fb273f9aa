#include "result/date_time.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "connector/values/date_text_shape.h"
#include "plugin/text.h"
#include "result/value_refused.h"

namespace dbi {
namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kLastDateNumber = 2958465.99999999;  // 9999-12-31 23:59:59.999
constexpr double kNoDateBelow = -693594.0;           // at or below: before 0001-01-01

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// What a date or time text says, field by field.
struct TextFields {
    bool hasDate = false;
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    int millisecond = 0, microsecond = 0;
    bool finerThanMicroseconds = false;  // fraction digits past the sixth that are not 0
};

int number_at(std::string_view text, std::size_t& pos) {
    int value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') value = value * 10 + (text[pos++] - '0');
    return value;
}

// The fields of a text of a shape shape_of accepts: a date (YYYY-M-D), a date
// and a time joined by a blank or a T (H:M:S, an optional fraction and an
// optional zone designator, which is read and ignored: the fields are taken
// as written), or a time alone.  POCO's own parser is lenient to a fault
// ("yesterday" reads as 0000-01-01, month 0 as January, and the sortable
// form drops a fraction), so the fields are read here.
std::optional<TextFields> fields_of(std::string_view text) {
    const DateTextShape shape = shape_of(text);
    if (shape == DateTextShape::None) return std::nullopt;
    TextFields f;
    std::size_t pos = 0;
    if (shape != DateTextShape::Time) {
        f.hasDate = true;
        f.year = number_at(text, pos);
        ++pos;
        f.month = number_at(text, pos);
        ++pos;
        f.day = number_at(text, pos);
        if (shape == DateTextShape::Date) return f;
        ++pos;  // the blank or the T
    }
    f.hour = number_at(text, pos);
    ++pos;
    f.minute = number_at(text, pos);
    ++pos;
    f.second = number_at(text, pos);
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int digit = 0;
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digit) {
            const int d = text[pos] - '0';
            if (digit < 3) f.millisecond = f.millisecond * 10 + d;
            else if (digit < 6) f.microsecond = f.microsecond * 10 + d;
            else if (d != 0) f.finerThanMicroseconds = true;
        }
        for (; digit < 3; ++digit) f.millisecond *= 10;
        for (; digit < 6; ++digit) f.microsecond *= 10;
    }
    return f;
}

// Why the fields are no date or time, or empty when they are one.
std::string fields_fault(const TextFields& f) {
    if (f.hasDate) {
        if (f.year < 1 || f.year > 9999) return fmt::format("year {} is outside 1 to 9999", f.year);
        if (f.month < 1 || f.month > 12) return fmt::format("month {} is outside 1 to 12", f.month);
        if (f.day < 1 || f.day > days_in_month(f.year, f.month))
            return fmt::format("day {} is outside 1 to {} for {:04d}-{:02d}", f.day, days_in_month(f.year, f.month),
                               f.year, f.month);
    }
    if (f.hour > 23) return fmt::format("hour {} is outside 0 to 23", f.hour);
    if (f.minute > 59) return fmt::format("minute {} is outside 0 to 59", f.minute);
    if (f.second > 59) return fmt::format("second {} is outside 0 to 59", f.second);
    if (f.finerThanMicroseconds) return "its fraction of a second is finer than microseconds";
    return std::string();
}

// A text read strictly; a time alone only where the caller wants a time
// (its date is then 0001-01-01, which nobody reads).
std::optional<Poco::DateTime> parse_text(const TObject* value, bool timeAlone) {
    const std::optional<TextFields> f = fields_of(host_text(value));
    if (!f || (!f->hasDate && !timeAlone) || !fields_fault(*f).empty()) return std::nullopt;
    return Poco::DateTime(f->hasDate ? f->year : 1, f->hasDate ? f->month : 1, f->hasDate ? f->day : 1, f->hour,
                          f->minute, f->second, f->millisecond, f->microsecond);
}

// A host number, none for other kinds; NaN and the infinities are no date
// or time and are refused.
std::optional<double> host_number(const TObject* value) {
    if (value == nullptr || !Zorn_NumberCheck(value)) return std::nullopt;
    const double number = Zorn_AsDouble(value);
    if (!std::isfinite(number)) throw ValueRefused(fmt::format("{} is no date or time number", number));
    return number;
}

// A host number usable as a date number.  A number with no calendar date
// (before 0001-01-01, or past 9999-12-31 23:59:59.999 once rounded to the
// millisecond) is refused, never moved to the nearest date.
std::optional<double> date_number(const TObject* value) {
    const std::optional<double> number = host_number(value);
    if (number && (*number <= kNoDateBelow || std::round(*number * kMsPerDay) > 2958466.0 * kMsPerDay - 1.0))
        throw ValueRefused(fmt::format("the date number {} has no calendar date: date numbers run from -693593 "
                                       "(0001-01-01) to 2958465.99999999 (9999-12-31 23:59:59.999)",
                                       *number));
    return number;
}

bool is_text(const TObject* value) { return value != nullptr && Zorn_StringCheck2(value); }

Poco::DateTime date_time_of_number(double number) {
    const CalendarDate d = DecodeDayNumber(number);
    const TimeOfDay t = TimeOfDayOf(number);
    return Poco::DateTime(d.year, d.month, d.day, t.hour, t.minute, t.second, t.millisecond, 0);
}

}  // namespace

CalendarDate DecodeDayNumber(double number) {
    if (!(number > kNoDateBelow)) return {};
    if (number > kLastDateNumber) number = kLastDateNumber;
    // The whole part is the day (toward zero: -1.25 is day -1 at 06:00).  A
    // fraction within half a millisecond of a whole day rounds to the next
    // calendar day's midnight, as the time of day does.  Nudging the number
    // away from zero instead would send a negative number two days back
    // (-1.9999999999 to 1899-12-28 rather than 1899-12-30).
    const double whole = std::trunc(number);
    auto d = static_cast<int32_t>(whole);
    if (std::round(std::fabs(number - whole) * kMsPerDay) >= kMsPerDay) d += 1;

    // Day count from 0000-03-01 in quarter days, split into 400-year cycles,
    // 4-year cycles and the five-month runs of March to July.
    const uint32_t j = static_cast<uint32_t>(d) * 4u + 2775599u;
    const uint32_t e = j / 146097u;
    const uint32_t r = (j % 146097u) & ~3u;
    const uint32_t y = (r + 3u) / 1461u;
    const uint32_t t = ((r - 1461u * y + 7u) / 4u) * 5u;
    const uint32_t m = (t - 3u) / 153u;
    CalendarDate out;
    out.day = static_cast<int>(((t - 3u) % 153u + 5u) / 5u);
    if (m < 10u) {
        out.month = static_cast<int>(m + 3u);
        out.year = static_cast<int>(100u * e + y);
    } else {
        out.month = static_cast<int>(m - 9u);
        out.year = static_cast<int>(100u * e + y + 1u);
    }
    return out;
}

TimeOfDay TimeOfDayOf(double number) {
    const double rounded = std::fabs(std::round(number * kMsPerDay));  // std::round: half away from zero
    // Beyond 2^64 the double is a whole multiple of a large power of two and
    // fmod is exact; below it the integer path is.
    const uint64_t ms = rounded < 18446744073709551616.0
                            ? static_cast<uint64_t>(rounded) % 86400000u
                            : static_cast<uint64_t>(std::fmod(rounded, kMsPerDay));
    TimeOfDay out;
    out.hour = static_cast<int>(ms / 3600000u);
    out.minute = static_cast<int>((ms % 3600000u) / 60000u);
    out.second = static_cast<int>((ms % 60000u) / 1000u);
    out.millisecond = static_cast<int>(ms % 1000u);
    return out;
}

bool EncodeDayNumber(int year, int month, int day, double& dayNumber) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
        return false;
    int m = 0;
    int y = 0;
    if (month > 2) {
        m = month - 3;
        y = year;
    } else {
        m = month + 9;
        y = year - 1;
    }
    const int days = (146097 * (y / 100)) / 4 + (1461 * (y % 100)) / 4 + (153 * m + 2) / 5 + day - 693900;
    dayNumber = days;
    return true;
}

double EncodeDateTimeNumber(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    double days = 0;
    if (!EncodeDayNumber(year, month, day, days)) return 0;
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || millisecond < 0 ||
        millisecond >= 1000)
        return days;
    const double fraction =
        static_cast<double>(millisecond + second * 1000 + minute * 60000 + hour * 3600000) / kMsPerDay;
    return days >= 0 ? days + fraction : days - fraction;
}

std::optional<Poco::Data::Date> HostToDate(const TObject* value) {
    if (auto number = date_number(value)) {
        const CalendarDate d = DecodeDayNumber(*number);
        return Poco::Data::Date(d.year, d.month, d.day);
    }
    if (is_text(value)) {
        if (auto parsed = parse_text(value, false)) return Poco::Data::Date(parsed->year(), parsed->month(), parsed->day());
    }
    return std::nullopt;
}

std::optional<Poco::Data::Time> HostToTime(const TObject* value) {
    if (auto number = host_number(value)) {
        const TimeOfDay t = TimeOfDayOf(*number);
        return Poco::Data::Time(t.hour, t.minute, t.second);
    }
    if (is_text(value)) {
        if (auto parsed = parse_text(value, true)) return Poco::Data::Time(parsed->hour(), parsed->minute(), parsed->second());
    }
    return std::nullopt;
}

std::optional<Poco::DateTime> HostToDateTime(const TObject* value) {
    if (auto number = date_number(value)) return date_time_of_number(*number);
    if (is_text(value)) return parse_text(value, false);
    return std::nullopt;
}

std::optional<Poco::Data::Time> HostToExactTime(const TObject* value) {
    std::optional<Poco::DateTime> at;
    if (auto number = host_number(value)) {
        const TimeOfDay t = TimeOfDayOf(*number);
        at = Poco::DateTime(1, 1, 1, t.hour, t.minute, t.second, t.millisecond, 0);
    } else if (is_text(value)) {
        at = parse_text(value, true);
    }
    if (!at) return std::nullopt;
    if (at->millisecond() != 0 || at->microsecond() != 0)
        throw ValueRefused(fmt::format("{:02d}:{:02d}:{:02d}.{:03d}{} has a fraction of a second, which a time "
                                       "cannot hold; bind it with @datetime, or round it to whole seconds",
                                       at->hour(), at->minute(), at->second(), at->millisecond(),
                                       at->microsecond() != 0 ? fmt::format("{:03d}", at->microsecond()) : ""));
    return Poco::Data::Time(at->hour(), at->minute(), at->second());
}

std::string DateTextFault(const TObject* value, bool timeAlone) {
    if (!is_text(value)) return std::string();
    const std::string text = host_text(value);
    const std::optional<TextFields> f = fields_of(text);
    std::string why;
    if (!f) {
        why = "it is not written YYYY-MM-DD, YYYY-MM-DD HH:MM:SS[.fff]";
        if (timeAlone) why += " or HH:MM:SS";
    } else if (!f->hasDate && !timeAlone) {
        why = "it holds a time but no date";
    } else {
        why = fields_fault(*f);
    }
    return why.empty() ? why : fmt::format("the text \"{}\" is no {}: {}", text, timeAlone ? "time" : "date", why);
}

std::optional<Poco::DateTime> FieldToDateTime(ZTable* table, const char* field) {
    if (table == nullptr || field == nullptr) return std::nullopt;
    if (auto number = date_number(Zorn_HashGetSZString(table, field))) return date_time_of_number(*number);
    return std::nullopt;
}

std::string TimeText(int hour, int minute, int second) {
    return fmt::format("{:02d}:{:02d}:{:02d}", hour, minute, second);
}

std::string SpanText(int64_t seconds) {
    const uint64_t magnitude = seconds < 0 ? 0 - static_cast<uint64_t>(seconds) : static_cast<uint64_t>(seconds);
    return fmt::format("{}{:02d}:{:02d}:{:02d}", seconds < 0 ? "-" : "", magnitude / 3600, magnitude / 60 % 60,
                       magnitude % 60);
}

}  // namespace dbi
