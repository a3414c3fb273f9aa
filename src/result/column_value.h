// One column value into one host value, by the column's type code: the one
// place that decides whether the host can hold a value read from a
// database.  Every value arrives exactly or the call is refused with a
// DataException naming the column and saying what to select instead
// (connector/values/unheld_value.h): unsigned 32-bit values of 2^31 and above
// arrive as 64-bit integers, unsigned 64-bit values above 2^63 - 1 are
// refused, dates outside the years 1 to 9999 are refused, NaN and the
// infinities arrive as the reals they are, and a time beyond a day or
// below zero (held as a Poco::Timespan) arrives as a day fraction above 1
// or below 0.
//
// The value is taken with the data layer's exact-type extraction for the
// code (a value held in another type raises Poco::BadCastException, an empty
// one Poco::InvalidAccessException); an empty value is NULL.  NULL becomes
// nil when nullAsNil is set, otherwise the zero value of the type (0, 0.0,
// an empty string, an empty byte string).
//
// Text (code 11) is converted from the source to the target character set
// when a source is given, then delivered narrow or, with wide set, as a wide
// string: text as the database sent it is UTF-8 and is widened as UTF-8;
// converted text is in the target set, the host's narrow code page, and is
// widened from it.  Text that is not UTF-8 is refused rather than widened
// to nothing.  Wide text (12) is delivered wide, or converted to the host's
// narrow code page.  Character LOBs (14) are delivered byte for byte as
// narrow strings.  Dates and times go through the host kernel's encoders;
// sub-second parts of times and microseconds of date-times are dropped.
#pragma once

#include <string>

#include <Poco/Dynamic/Var.h>
#include <zorn.h>

namespace dbi {

// column names the column in refusals; fromCharset / toCharset: empty means none.
void ColumnValueToHost(ZContext* ctx, int typeCode, const std::string& column, const Poco::Dynamic::Var& value,
                       TObject* dest, bool nullAsNil, bool wide, const std::string& fromCharset,
                       const std::string& toCharset);

}  // namespace dbi
