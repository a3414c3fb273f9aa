// The dates a host date number can hold: the years 1 to 9999.  The host's
// encoders give 0.0 for any other date, which a script cannot tell from
// 1899-12-30, so such a value is refused instead of delivered.
#pragma once

#include <string>

#include <Poco/Dynamic/Var.h>

namespace dbi {

// Throws Poco::Data::DataException naming the column when a date or
// date-time value (codes 15 and 17) lies outside the years 1 to 9999.
// Other codes and NULL pass.
void RefuseDateOutsideHost(int typeCode, const Poco::Dynamic::Var& value, const std::string& column);

}  // namespace dbi
