/*
 * Refuses a date or date-time cell whose year a host date number cannot hold, before it is
 * delivered. For NULL and for other type codes it does nothing. For the date and date-time codes
 * it extracts the value as that exact type and checks the year only. When the year is out of
 * range, refuse throws a message naming the column and the date, with the advice to select the
 * value as text.
 */
#include "result/host_date_range.h"

#include <Poco/Data/DataException.h>
#include <Poco/Data/Date.h>
#include <Poco/DateTime.h>
#include <fmt/format.h>

#include "connector/column_type.h"

namespace dbi {
namespace {

constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

[[noreturn]] void refuse(const std::string& column, int year, int month, int day) {
    throw Poco::Data::DataException(fmt::format(
        "column {}: the date {:04}-{:02}-{:02} is outside the years {} to {} that a host date number holds; "
        "select it as text",
        column, year, month, day, kFirstYear, kLastYear));
}

}  // namespace

void RefuseDateOutsideHost(int typeCode, const Poco::Dynamic::Var& value, const std::string& column) {
    if (value.isEmpty()) return;
    if (typeCode == kDate) {
        const Poco::Data::Date& d = value.extract<Poco::Data::Date>();
        if (d.year() < kFirstYear || d.year() > kLastYear) refuse(column, d.year(), d.month(), d.day());
    } else if (typeCode == kDateTime) {
        const Poco::DateTime& dt = value.extract<Poco::DateTime>();
        if (dt.year() < kFirstYear || dt.year() > kLastYear) refuse(column, dt.year(), dt.month(), dt.day());
    }
}

}  // namespace dbi
