/*
 * Converts one column of the script's data into the value arrays its target column takes. The
 * Converter first picks a storage (integer, boolean, real, text or bytes) from the target's type,
 * or from the cells when the target has none. It then walks the rows in order and marks each one
 * null or converts it. Text and bytes go into one arena with a running end offset per row. Any
 * value that cannot be taken throws through mismatch(), which ends the whole conversion.
 */
#include "copy/copy_values.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <Poco/Data/DataException.h>
#include <Poco/UUID.h>
#include <absl/strings/ascii.h>
#include <fmt/format.h>

#include "result/date_time.h"

namespace dbi {
namespace {

// A key the row lacks counts as NULL, the same as nil.
bool IsNullCell(const CopyCell& c) { return c.kind == ZT_NIL || c.kind == kCellMissing; }
bool IsInteger(const CopyCell& c) { return c.kind == ZT_INT || c.kind == ZT_INT64; }
bool IsText(const CopyCell& c) {
    return c.kind == ZT_STRING || c.kind == ZT_STROBJ || c.kind == ZT_WSTRING || c.kind == ZT_BINARY;
}

struct Range {
    int64_t low, high;
};

// Values are held as int64_t, so kCopyUInt64 is capped at the int64_t maximum; kCopyInt64 and
// every other code fall to the full int64_t range.
Range RangeOf(int32_t type) {
    switch (type) {
    case kCopyInt8: return {-128, 127};
    case kCopyUInt8: return {0, 255};
    case kCopyInt16: return {-32768, 32767};
    case kCopyUInt16: return {0, 65535};
    case kCopyInt32: return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    case kCopyUInt32: return {0, std::numeric_limits<uint32_t>::max()};
    case kCopyUInt64: return {0, std::numeric_limits<int64_t>::max()};
    default: return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    }
}

// errno catches overflow, and the end check demands the whole text: "12a" fails, while "+12"
// passes and so does " 12", since strtoll skips leading blanks.
bool ParseInteger(const std::string& text, int64_t& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size();
}

// Takes whatever strtod reads up to the very end, which includes forms such as "inf", "nan" and
// hexadecimal numbers.
bool ParseReal(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// [+-]digits[.digits][(e|E)[+-]digits]: what every database reads as an exact number.
bool IsDecimalText(const std::string& t) {
    // digits counts both sides of the point, so ".5" and "5." pass and a lone "." fails; an
    // exponent needs at least one digit, so "1e" fails.
    std::size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && absl::ascii_isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && absl::ascii_isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exp = 0;
        while (i < t.size() && absl::ascii_isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exp;
        if (exp == 0) return false;
    }
    return i == t.size();
}

bool ValidDate(int64_t y, int64_t m, int64_t d) {
    // Beyond the range checks, the date must encode to a day number that decodes back to the same
    // day.
    double unused = 0;
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= 31 &&
           EncodeDayNumber(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), unused) &&
           DecodeDayNumber(unused).day == d;
}

// `value` in at least `width` digits, zero-padded: dates and times are
// formatted for every row of a column, so without fmt's general machinery.
void AppendPadded(std::string& out, int value, int width) {
    char digits[16];
    // An int needs at most 11 characters, so 16 always suffice; a negative value is never padded,
    // so -5 at width 2 stays "-5", while 7 at width 3 becomes "007".
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const int length = static_cast<int>(end - digits);
    if (value >= 0 && length < width) out.append(static_cast<std::size_t>(width - length), '0');
    out.append(digits, static_cast<std::size_t>(length));
}

void AppendDate(std::string& out, int y, int m, int d) {
    AppendPadded(out, y, 4);
    out += '-';
    AppendPadded(out, m, 2);
    out += '-';
    AppendPadded(out, d, 2);
}

void AppendClock(std::string& out, const TimeOfDay& time) {
    AppendPadded(out, time.hour, 2);
    out += ':';
    AppendPadded(out, time.minute, 2);
    out += ':';
    AppendPadded(out, time.second, 2);
    out += '.';
    AppendPadded(out, time.millisecond, 3);
}

class Converter {
public:
    // Holds references only: data, column and target must outlive run().
    Converter(const CopyData& data, const CopyDataColumn& column, const CopyTargetColumn& target)
        : data_(data), column_(column), target_(target) {}

    CopyColumnValues run() {
        // Storage must be set before the loop, because text() checks it to decide whether to
        // append.
        out_.storage = StorageOf();
        const std::size_t rows = column_.cells.size();
        // Every row gets a null flag and a zeroed number slot, so a NULL row reads 0 in ints or
        // reals.
        out_.null.assign(rows, 0);
        if (out_.storage == CopyStorage::Integer || out_.storage == CopyStorage::Boolean) out_.ints.assign(rows, 0);
        if (out_.storage == CopyStorage::Real) out_.reals.assign(rows, 0);
        if (out_.storage == CopyStorage::Text || out_.storage == CopyStorage::Bytes) out_.ends.reserve(rows);
        for (std::size_t row = 0; row < rows; ++row) {
            const CopyCell& cell = column_.cells[row];
            // Empty text becomes NULL for number, date, time, UUID or decimal targets; a text
            // target keeps it as an empty string.
            if (IsNullCell(cell) || (IsEmptyText(cell) && NumericOrDate())) {
                out_.null[row] = 1;
                // This appends no bytes, but it still pushes an end, so text storage keeps exactly
                // one end per row.
                text("", row);
            } else {
                convert(cell, row);
            }
        }
        return std::move(out_);
    }

private:
    bool IsEmptyText(const CopyCell& c) const { return IsText(c) && c.length == 0; }
    bool NumericOrDate() const {
        const int32_t t = target_.type;
        // The type codes are tested as ranges: kCopyBool through kCopyDouble, and kCopyDate
        // through kCopyUuid.
        return (t >= kCopyBool && t <= kCopyDouble) || (t >= kCopyDate && t <= kCopyUuid) || target_.decimal;
    }

    CopyStorage StorageOf() const {
        switch (target_.type) {
        case kCopyBool: return CopyStorage::Boolean;
        case kCopyFloat:
        case kCopyDouble: return CopyStorage::Real;
        case kCopyBlob: return CopyStorage::Bytes;
        case kCopyUnknown:
        case kCopyNotProbed: return Untyped();
        default:
            // Codes kCopyInt8 through kCopyUInt64 are stored as integers; date, time, UUID and the
            // other types go as text.
            if (target_.type >= kCopyInt8 && target_.type <= kCopyUInt64) return CopyStorage::Integer;
            return CopyStorage::Text;
        }
    }

    // A column of no declared type takes what the values are.
    CopyStorage Untyped() const {
        // Worked cases: cells 1, 2.5 and nil give Real; 1 and "a" give Text; only nil or missing
        // cells give Text.
        bool ints = true, numbers = true, bytes = true, any = false;
        for (const CopyCell& c : column_.cells) {
            if (IsNullCell(c)) continue;
            any = true;
            ints = ints && IsInteger(c);
            numbers = numbers && (IsInteger(c) || c.kind == ZT_REAL);
            bytes = bytes && c.kind == ZT_BINARY;
        }
        if (!any) return CopyStorage::Text;
        if (ints) return CopyStorage::Integer;
        if (numbers) return CopyStorage::Real;
        if (bytes) return CopyStorage::Bytes;
        return CopyStorage::Text;
    }

    [[noreturn]] void mismatch(const CopyCell& cell) const {
        // The message gives the column name, the cell's host kind code and the target type code.
        throw Poco::Data::DataException(fmt::format("Field:{} type:{} mismatch {}!", column_.name,
                                                    static_cast<int>(cell.kind), target_.type));
    }

    std::string textOf(const CopyCell& c) const {
        if (c.kind == ZT_INT || c.kind == ZT_INT64) return fmt::format("{}", c.integer);
        // fmt prints the shortest text that reads back as the same double, so 0.1 gives "0.1".
        if (c.kind == ZT_REAL) return fmt::format("{}", c.real);
        return std::string(data_.bytes(c));
    }

    void text(std::string_view bytes, std::size_t) {
        if (out_.storage != CopyStorage::Text && out_.storage != CopyStorage::Bytes) return;
        // Ends are cumulative, so row r's bytes run from ends[r-1], or 0 for the first row, up to
        // ends[r].
        out_.arena.append(bytes.data(), bytes.size());
        out_.ends.push_back(out_.arena.size());
    }

    void convert(const CopyCell& c, std::size_t row) {
        // NULL cells never get here, so any kind other than a number or a string, such as a table,
        // is refused.
        if (c.kind != ZT_INT && c.kind != ZT_INT64 && c.kind != ZT_REAL && !IsText(c)) mismatch(c);
        const int32_t t = target_.type;
        // The target's type code is tried before its decimal flag, so booleans, integers and
        // floats take the branches above first.
        if (t == kCopyBool) return out_.ints[row] = boolean(c), void();
        if (t >= kCopyInt8 && t <= kCopyUInt64) return out_.ints[row] = integer(c), void();
        if (t == kCopyFloat || t == kCopyDouble) return out_.reals[row] = real(c), void();
        if (target_.decimal) return text(decimal(c), row);
        if (t == kCopyDate || t == kCopyTime || t == kCopyTimestamp) return text(dateTime(c), row);
        if (t == kCopyUuid) return text(uuid(c), row);
        // Integer storage here means an untyped column whose cells are all integers, so c.integer
        // is valid; Real storage widens integer cells.
        switch (out_.storage) {
        case CopyStorage::Integer: out_.ints[row] = c.integer; return;
        case CopyStorage::Real: out_.reals[row] = c.kind == ZT_REAL ? c.real : static_cast<double>(c.integer); return;
        default:
            if (IsText(c)) text(data_.bytes(c), row);
            else text(textOf(c), row);
        }
    }

    int64_t boolean(const CopyCell& c) const {
        // Numbers are true when non-zero; text is compared in lower case, so "TRUE" gives 1 and
        // "yes" is refused.
        if (IsInteger(c)) return c.integer != 0;
        if (c.kind == ZT_REAL) return c.real != 0;
        const std::string word = absl::AsciiStrToLower(textOf(c));
        if (word == "true" || word == "1") return 1;
        if (word == "false" || word == "0") return 0;
        mismatch(c);
    }

    int64_t integer(const CopyCell& c) const {
        int64_t value = 0;
        if (IsInteger(c)) value = c.integer;
        else if (c.kind == ZT_REAL) {
            // A real must be whole and below 2^63 in magnitude; NaN fails the trunc equality test.
            // So 3.0 gives 3 and 3.5 is refused.
            if (!(std::trunc(c.real) == c.real) || std::fabs(c.real) >= 9.2233720368547758e18) mismatch(c);
            value = static_cast<int64_t>(c.real);
        } else if (!ParseInteger(textOf(c), value)) mismatch(c);
        const Range range = RangeOf(target_.type);
        // The range check comes after parsing, so 300 for a kCopyUInt8 column is refused.
        if (value < range.low || value > range.high) mismatch(c);
        return value;
    }

    double real(const CopyCell& c) const {
        if (IsInteger(c)) return static_cast<double>(c.integer);
        if (c.kind == ZT_REAL) return c.real;
        double value = 0;
        if (!ParseReal(textOf(c), value)) mismatch(c);
        return value;
    }

    std::string decimal(const CopyCell& c) const {
        // Infinity and NaN are refused before their text is checked.
        if (c.kind == ZT_REAL && !std::isfinite(c.real)) mismatch(c);
        std::string t = textOf(c);
        // The text goes out unchanged only if it has the decimal shape; " 12" is refused for its
        // blank.
        if (!IsDecimalText(t)) mismatch(c);
        return t;
    }

    // The text of a date, time or timestamp, in a buffer reused for every row.
    std::string_view dateTime(const CopyCell& c) {
        int y = 0, m = 0, d = 0;
        TimeOfDay time;
        // An integer above 18991229 is split as yyyymmdd; 12345678 gives month 56 and is refused.
        // Integers up to that bound, and all reals, are day numbers.
        if (IsInteger(c) && c.integer > 18991229) {
            // yyyymmdd, when it is a date
            const int64_t v = c.integer;
            if (!ValidDate(v / 10000, (v % 10000) / 100, v % 100)) mismatch(c);
            y = static_cast<int>(v / 10000), m = static_cast<int>((v % 10000) / 100), d = static_cast<int>(v % 100);
        } else if (IsInteger(c) || c.kind == ZT_REAL) {
            const double number = IsInteger(c) ? static_cast<double>(c.integer) : c.real;
            // The day number must lie strictly inside these bounds; its fraction gives the time of
            // day.
            if (!(number > -693594 && number < 2958466)) mismatch(c);
            const CalendarDate date = DecodeDayNumber(number);
            y = date.year, m = date.month, d = date.day;
            time = TimeOfDayOf(number);
        } else if (c.kind != ZT_BINARY) {
            std::string bytes = textOf(c);
            TObject value{};
            value.type = ZT_STRING;
            value.v.s = bytes.data();
            // The temporary string points into bytes, which outlives the call; len counts a
            // closing NUL.
            value.len = static_cast<int32_t>(bytes.size() + 1);
            const auto parsed = HostToDateTime(&value);
            if (!parsed) mismatch(c);
            y = parsed->year(), m = parsed->month(), d = parsed->day();
            time = {parsed->hour(), parsed->minute(), parsed->second(), parsed->millisecond()};
        } else {
            mismatch(c);
        }
        // The returned view points into scratch_ and is only good until the next call; text()
        // copies it into the arena right away.
        scratch_.clear();
        // A date gives "yyyy-mm-dd", a time gives "hh:mm:ss.mmm", and a timestamp joins the two
        // with a blank.
        if (target_.type != kCopyTime) AppendDate(scratch_, y, m, d);
        if (target_.type == kCopyTimestamp) scratch_ += ' ';
        if (target_.type != kCopyDate) AppendClock(scratch_, time);
        return scratch_;
    }

    std::string uuid(const CopyCell& c) const {
        if (!IsText(c)) mismatch(c);
        const std::string_view bytes = data_.bytes(c);
        Poco::UUID parsed;
        // A 16-byte byte string is read as raw UUID bytes; any other string must parse as a UUID.
        // Either way the result is Poco's text form.
        if (c.kind == ZT_BINARY && bytes.size() == 16) {
            parsed.copyFrom(bytes.data());
        } else if (!parsed.tryParse(std::string(bytes))) {
            mismatch(c);
        }
        return parsed.toString();
    }

    const CopyData& data_;
    const CopyDataColumn& column_;
    const CopyTargetColumn& target_;
    CopyColumnValues out_;
    std::string scratch_;
};

}  // namespace

CopyColumnValues ConvertCopyColumn(const CopyData& data, const CopyDataColumn& column, const CopyTargetColumn& target) {
    return Converter(data, column, target).run();
}

}  // namespace dbi
