// One column value into one host value, by the column's type code.
//
// The value is taken with the data layer's exact-type extraction for the
// code (a value held in another type raises Poco::BadCastException, an empty
// one Poco::InvalidAccessException); an empty value is NULL.  NULL becomes
// nil when nullAsNil is set, otherwise the zero value of the type (0, 0.0,
// an empty string, an empty byte string).
//
// Text (code 11) is converted from the source to the target character set
// when a source is given, then delivered narrow or, with wide set, as a wide
// string.  Wide text (12) is delivered wide, or converted to the host's
// narrow code page.  Character LOBs (14) are delivered byte for byte as
// narrow strings.  Dates and times go through the host kernel's encoders;
// sub-second parts of times and microseconds of date-times are dropped.
#pragma once

#include <string>

#include <Poco/Dynamic/Var.h>
#include <zorn.h>

namespace dbi {

// fromCharset / toCharset: empty means none.
void ColumnValueToHost(ZContext* ctx, int typeCode, const Poco::Dynamic::Var& value, TObject* dest, bool nullAsNil,
                       bool wide, const std::string& fromCharset, const std::string& toCharset);

}  // namespace dbi
