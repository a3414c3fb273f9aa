// Host date numbers: OLE Automation numbering, day 0 = 1899-12-30, the
// fraction the time of day.  For negative numbers the fraction still counts
// forward from midnight (-1.25 is 1899-12-29 06:00).  Years 1 to 9999.
#include <cmath>
#include <cstdint>

#include "kernel.h"

namespace zornkrnl {
namespace {

constexpr int64_t kMsPerDay = 86400000;
// OLE day number of 1970-01-01, added to the Unix-epoch day count of days_from_civil; 1899-12-30
// gives -25569 + 25569 = 0.
constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01
// Zr_DecodeDateTime accepts numbers strictly between kFirstDay - 1 and kLastDay + 1, so any time
// of day on the first or last day passes the range test.
constexpr double kFirstDay = -693593.0;   // 0001-01-01
constexpr double kLastDay = 2958465.0;    // 9999-12-31

// 1900 is not a leap year (divisible by 100), 2000 is (divisible by 400).
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int month_days(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must already be 1 to 12; valid_date tests m before calling, and && stops it being reached
    // otherwise.
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

bool valid_date(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= month_days(y, m); }

bool valid_time(int h, int mi, int s, int ms) {
    return h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000;
}

// Days since 1970-01-01 in the proleptic Gregorian calendar (H. Hinnant's algorithm).
int64_t days_from_civil(int64_t y, int m, int d) {
    // Counts the year from March, so a leap day is the last day of its year: 2000-01-15 is handled
    // as the eleventh month of 1999.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of that March-based year: March 1 gives (153 * 0 + 2) / 5 + 0 = 0, January 1 gives (153
    // * 10 + 2) / 5 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 days fill a 400-year era; subtracting 719468 puts 1970-01-01 at 0.
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int* y, int* m, int* d) {
    z += 719468;
    // Floor division for negative day counts, so days before the era start fall into the previous
    // era.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

double day_number(int y, int m, int d) { return static_cast<double>(days_from_civil(y, m, d) + kUnixEpochDay); }

double day_fraction(int h, int mi, int s, int ms) {
    // The largest valid time is 86399999 ms, which still fits an int, so the sum cannot overflow.
    return static_cast<double>(h * 3600000 + mi * 60000 + s * 1000 + ms) / static_cast<double>(kMsPerDay);
}

}  // namespace
}  // namespace zornkrnl

using namespace zornkrnl;

extern "C" {

ZORN_API double Zr_EncodeDate(int year, int month, int day) {
    return valid_date(year, month, day) ? day_number(year, month, day) : 0.0;
}

ZORN_API double Zr_EncodeTime(int hour, int minute, int second, int millisecond) {
    return valid_time(hour, minute, second, millisecond) ? day_fraction(hour, minute, second, millisecond) : 0.0;
}

ZORN_API double Zr_EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    if (!valid_date(year, month, day) || !valid_time(hour, minute, second, millisecond)) return 0.0;
    const double days = day_number(year, month, day);
    const double fraction = day_fraction(hour, minute, second, millisecond);
    // The fraction moves away from zero on the sign side, as the decoder reads it: 1899-12-29 (day
    // -1) at 06:00 gives -1 - 0.25 = -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

ZORN_API int Zr_DecodeDateTime(double number, int* year, int* month, int* day, int* hour, int* minute, int* second,
                               int* millisecond) {
    // NaN and infinities are refused along with out-of-range numbers; nothing is written on any
    // failure.
    if (!std::isfinite(number) || number <= kFirstDay - 1 || number >= kLastDay + 1) return 0;
    // trunc rounds toward zero, so -1.25 keeps -1 as its day and 0.25 as its time, matching the
    // encoder's sign rule.
    const double whole = std::trunc(number);
    int64_t days = static_cast<int64_t>(whole);
    int64_t ms = std::llround(std::fabs(number - whole) * static_cast<double>(kMsPerDay));
    if (ms >= kMsPerDay) {  // rounded up to the next midnight, which is the next calendar day either side of 0
        ms -= kMsPerDay;
        days += 1;
    }
    int y = 0, m = 0, d = 0;
    civil_from_days(days - kUnixEpochDay, &y, &m, &d);
    // Rounding up to midnight can carry the last day into year 10000, which is refused here.
    if (y < 1 || y > 9999) return 0;
    // Each output pointer may be null; that field is skipped.
    if (year != nullptr) *year = y;
    if (month != nullptr) *month = m;
    if (day != nullptr) *day = d;
    if (hour != nullptr) *hour = static_cast<int>(ms / 3600000);
    if (minute != nullptr) *minute = static_cast<int>(ms % 3600000 / 60000);
    if (second != nullptr) *second = static_cast<int>(ms % 60000 / 1000);
    if (millisecond != nullptr) *millisecond = static_cast<int>(ms % 1000);
    return 1;
}

}  // extern "C"
