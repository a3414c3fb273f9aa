// Dates and times between the host and the data layer.
//
// The host keeps them as date numbers in the OLE Automation numbering: the
// whole part counts days from 1899-12-30 (day 0), the fraction is the time
// of day.  For negative numbers the fraction still counts forward from
// midnight, so -1.25 is 1899-12-29 06:00.  Valid dates are the years 1 to
// 9999 of the Gregorian calendar; 0001-01-01 is day -693593.
//
// Host to data layer: the binder, and typed `@@` targets reading a text
// cell, turn host numbers and texts into Poco::Data::Date, Poco::Data::Time
// and Poco::DateTime.  Texts are a date ("2024-02-29"), a date and a time
// ("2024-02-29 10:11:12", or the ISO 8601 form "2024-02-29T10:11:12+08:00",
// whose zone is read and ignored), or for HostToTime a time alone
// ("10:11:12"); a fraction of a second is kept to the microsecond.  Each reader answers none for a host
// value of the wrong kind or a text of another shape or with fields out of
// range (month or day 0, year 0 included: nothing is moved to a nearby
// date); a number with no calendar date (NaN, at or below -693594, past
// 9999-12-31 23:59:59.999) is refused with ValueRefused naming the number.
//
// Data layer to host: every value goes through the host kernel's encoders
// (Zr_Encode*, see host_value.cpp), which produce numbers in the numbering
// of the encoders here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <Poco/Data/Date.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <zorn.h>

namespace dbi {

struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The calendar date of a date number.  Numbers at or below -693594 give
// {0, 0, 0}; numbers above 2958465.99999999 give 9999-12-31.  A time of day
// that rounds up to midnight belongs to the next calendar day, for negative
// numbers as for positive ones.
CalendarDate DecodeDayNumber(double number);

// The time of day of a date number, rounded to the millisecond.
TimeOfDay TimeOfDayOf(double number);

// Day number of a calendar date; false outside 0001-01-01 .. 9999-12-31.
bool EncodeDayNumber(int year, int month, int day, double& dayNumber);

// Date-time number: 0 for an invalid date; the day number alone when the
// time fields are out of range.
double EncodeDateTimeNumber(int year, int month, int day, int hour, int minute, int second, int millisecond);

// Host values (numbers, narrow or wide strings) to data-layer values.
std::optional<Poco::Data::Date> HostToDate(const TObject* value);
std::optional<Poco::Data::Time> HostToTime(const TObject* value);
std::optional<Poco::DateTime> HostToDateTime(const TObject* value);
// For the binder, which binds exactly or not at all: a time with a
// fraction of a second (which Poco::Data::Time cannot hold) is refused.
std::optional<Poco::Data::Time> HostToExactTime(const TObject* value);
// Why a host text does not read as a date (or, with timeAlone, a time):
// "the text "2024-00-10" is no date: month 0 is outside 1 to 12"; empty
// when it reads or is no text.
std::string DateTextFault(const TObject* value, bool timeAlone);
// A number field of a host table; any other kind of field gives none.
std::optional<Poco::DateTime> FieldToDateTime(ZTable* table, const char* field);

// Times as text, for the deliveries that give a time as text rather than a
// day fraction (result/host_value.h): a time of day as "hh:mm:ss", and a
// signed span of seconds as "[-]hh:mm:ss" with its hours as they are
// ("25:30:00", "-838:59:59").
std::string TimeText(int hour, int minute, int second);
std::string SpanText(int64_t seconds);

}  // namespace dbi
