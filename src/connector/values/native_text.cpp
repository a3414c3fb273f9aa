/*
 * Turns the text a client library gives for a column into a Poco::Dynamic::Var of the type its
 * code names, dispatching on the code in TextToValue. Numbers go through std::from_chars, which
 * must consume the whole text. Dates, times and date-times are read field by field on a shared
 * position and then checked against the calendar. Unreadable text throws a DataException naming
 * column and type; dates the host cannot hold go to RefuseDateWithoutHostNumber.
 */
#include "connector/values/native_text.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include <Poco/Data/DataException.h>
#include <Poco/Data/Date.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/Timespan.h>
#include <Poco/UUID.h>
#include <fmt/format.h>

#include "connector/values/column_type.h"
#include "connector/values/unheld_value.h"

namespace dbi {
namespace {

[[noreturn]] void unreadable(std::string_view text, int typeCode, const std::string& column) {
    throw Poco::Data::DataException(
        fmt::format("column {}: cannot read '{}' as {}", column, text, column_type_name(typeCode)));
}

// Succeeds only when from_chars reads the whole text, so "12x", "" and values out of T's range
// give nullopt; "-1" for UInt8 fails.
template <class T>
std::optional<T> read_number(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Reads exactly n digits at pos.
bool digits(std::string_view text, std::size_t& pos, std::size_t n, int& out) {
    // out and pos change only on success, so a failed read leaves both as they were.
    if (pos + n > text.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    pos += n;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, micro = 0;
};

bool read_date(std::string_view text, std::size_t& pos, Fields& f) {
    return digits(text, pos, 4, f.year) && expect(text, pos, '-') && digits(text, pos, 2, f.month) &&
           expect(text, pos, '-') && digits(text, pos, 2, f.day);
}

bool read_time(std::string_view text, std::size_t& pos, Fields& f) {
    if (!(digits(text, pos, 2, f.hour) && expect(text, pos, ':') && digits(text, pos, 2, f.minute) &&
          expect(text, pos, ':') && digits(text, pos, 2, f.second)))
        return false;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        // Each fraction digit adds at a scale of 100000, 10000, and so on: ".5" gives 500000, and
        // ".1234567" gives 123456 because the seventh digit's scale is 0.
        int scale = 100000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            f.micro += (text[pos] - '0') * scale;  // digits beyond microseconds are dropped
            scale /= 10;
            ++pos;
        }
    }
    return true;
}

// A zone designator (+hh, -hh:mm, Z) may follow; anything else may not.
bool zone_only(std::string_view text, std::size_t pos) {
    if (pos == text.size()) return true;
    if (text[pos] == 'Z') return pos + 1 == text.size();
    if (text[pos] != '+' && text[pos] != '-') return false;
    // After the sign, any run of digits and colons is accepted; the zone's value itself is not
    // used.
    for (++pos; pos < text.size(); ++pos)
        if (!(text[pos] >= '0' && text[pos] <= '9') && text[pos] != ':') return false;
    return true;
}

// A date column's text that is no calendar date of the years 0 to 9999
// ('infinity', '0044-03-15 BC', MySQL's '2024-01-00') has no host date
// number.
[[noreturn]] void no_host_date(std::string_view text, const std::string& column) {
    RefuseDateWithoutHostNumber(column, text);
}

// Requires exactly YYYY-MM-DD and a real calendar day: "2024-02-30" or "2024-01-00" fails isValid
// and goes to no_host_date, not unreadable.
Poco::Dynamic::Var date_value(std::string_view text, const std::string& column) {
    Fields f;
    std::size_t pos = 0;
    if (!read_date(text, pos, f) || pos != text.size() || !Poco::DateTime::isValid(f.year, f.month, f.day))
        no_host_date(text, column);
    return Poco::Data::Date(f.year, f.month, f.day);
}

// Hours of two or more digits, after an optional minus: MySQL's TIME is a
// span from -838:59:59 to 838:59:59, PostgreSQL's time runs to 24:00:00.
bool read_span_hours(std::string_view text, std::size_t& pos, bool& negative, int& hours) {
    // Reads up to six hour digits and needs at least two: "838:59:59" gives 838, "-12:00:00" sets
    // negative with 12, and "5:00:00" fails.
    negative = pos < text.size() && text[pos] == '-';
    if (negative) ++pos;
    const std::size_t start = pos;
    hours = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 6)
        hours = hours * 10 + (text[pos++] - '0');
    return pos - start >= 2;
}

// A time of day as a time; a negative one, or one of 24 hours or more, as
// the signed span it is.
Poco::Dynamic::Var time_value(std::string_view text, const std::string& column) {
    Fields f;
    std::size_t pos = 0;
    bool negative = false;
    const bool read = read_span_hours(text, pos, negative, f.hour) && expect(text, pos, ':') &&
                      digits(text, pos, 2, f.minute) && expect(text, pos, ':') && digits(text, pos, 2, f.second);
    if (read && pos < text.size() && text[pos] == '.') {
        ++pos;
        int scale = 100000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            f.micro += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
    }
    // Minutes and seconds are capped at 59 but hours are not, so "24:00:00" reaches the span
    // branch.
    if (!read || !zone_only(text, pos) || f.minute > 59 || f.second > 59) unreadable(text, kTime, column);
    // The fraction is used only in the span branch.
    if (!negative && f.hour <= 23) return Poco::Data::Time(f.hour, f.minute, f.second);
    const Poco::Timespan span(0, f.hour, f.minute, f.second, f.micro);
    // The negative span is rebuilt from total microseconds: "-01:30:00" gives -5400000000.
    return negative ? Poco::Timespan(-span.totalMicroseconds()) : span;
}

Poco::Dynamic::Var date_time_value(std::string_view text, const std::string& column) {
    Fields f;
    std::size_t pos = 0;
    // The comma expression steps past the blank or T only after checking it, and short-circuiting
    // keeps pos within the text. A zone is checked for form, then ignored.
    const bool read = read_date(text, pos, f) && pos < text.size() && (text[pos] == ' ' || text[pos] == 'T') &&
                      (++pos, read_time(text, pos, f)) && zone_only(text, pos);
    if (!read || !Poco::DateTime::isValid(f.year, f.month, f.day, f.hour, f.minute, f.second))
        no_host_date(text, column);
    // Microseconds split into Poco's millisecond and microsecond fields: 123456 gives 123 and 456.
    return Poco::DateTime(f.year, f.month, f.day, f.hour, f.minute, f.second, f.micro / 1000, f.micro % 1000);
}

template <class T>
Poco::Dynamic::Var integer_value(std::string_view text, int typeCode, const std::string& column) {
    if (auto v = read_number<T>(text)) return *v;
    unreadable(text, typeCode, column);
}

// from_chars does not take a leading '+', and reads inf/nan in any case.
template <class T>
Poco::Dynamic::Var real_value(std::string_view text, int typeCode, const std::string& column) {
    // "+1.5" reads as 1.5; a lone "+" becomes empty and fails in read_number.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (auto v = read_number<T>(text)) return *v;
    unreadable(text, typeCode, column);
}

Poco::Dynamic::Var bool_value(std::string_view text, const std::string& column) {
    // The words are matched case-sensitively; any other integer counts as true when nonzero, so
    // "2" and "-1" give true, while "yes" and "1.0" are refused.
    if (text == "t" || text == "true" || text == "1") return true;
    if (text == "f" || text == "false" || text == "0") return false;
    if (auto v = read_number<int64_t>(text)) return *v != 0;
    unreadable(text, kBool, column);
}

}  // namespace

// Codes 12 to 14, 19 and any unlisted value fall to the default and come back as the text itself.
Poco::Dynamic::Var TextToValue(int typeCode, std::string_view text, const std::string& column) {
    switch (typeCode) {
    case kBool: return bool_value(text, column);
    case kInt8: return integer_value<Poco::Int8>(text, typeCode, column);
    case kUInt8: return integer_value<Poco::UInt8>(text, typeCode, column);
    case kInt16: return integer_value<Poco::Int16>(text, typeCode, column);
    case kUInt16: return integer_value<Poco::UInt16>(text, typeCode, column);
    case kInt32: return integer_value<Poco::Int32>(text, typeCode, column);
    case kUInt32: return integer_value<Poco::UInt32>(text, typeCode, column);
    case kInt64: return integer_value<Poco::Int64>(text, typeCode, column);
    case kUInt64: return integer_value<Poco::UInt64>(text, typeCode, column);
    case kFloat: return real_value<float>(text, typeCode, column);
    case kDouble: return real_value<double>(text, typeCode, column);
    case kDate: return date_value(text, column);
    case kTime: return time_value(text, column);
    case kDateTime: return date_time_value(text, column);
    case kUuid: {
        Poco::UUID uuid;
        if (!uuid.tryParse(std::string(text))) unreadable(text, typeCode, column);
        return uuid;
    }
    default:
        return std::string(text);
    }
}

}  // namespace dbi
