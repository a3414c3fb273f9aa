// Column values that a client library hands over as text (PostgreSQL's and
// MySQL's text protocols) into the exact type of a column data type code.
// A text that does not read as its type raises Poco::Data::DataException
// naming the column: a value the host could only get wrong is an error.
#pragma once

#include <string>
#include <string_view>

#include <Poco/Dynamic/Var.h>

namespace dbi {

// Codes 0 to 11, 15 to 18 and 19 (kept as text).  Booleans read t/f, true/
// false and digits; reals also NaN and the infinities; dates YYYY-MM-DD;
// times HH:MM:SS[.fraction], a Poco::Data::Time, or with a minus or 24 hours
// and more ([-]HHH:MM:SS[.fraction]) a Poco::Timespan; date-times both
// joined by a blank or T, a zone suffix is read and ignored.  A date that is
// none of the calendar ('infinity', a BC date, a day 0) is refused as one
// the host cannot hold (connector/values/unheld_value.h).
Poco::Dynamic::Var TextToValue(int typeCode, std::string_view text, const std::string& column);

}  // namespace dbi
