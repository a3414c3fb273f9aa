// A result cell converted to the type an `@@` target declares (@@i32,
// @@str, @@datevec ...), for delivery into a script variable.
//
// The cell arrives in the exact type of its column; the conversion goes
// through the data layer's own conversions (numbers range-checked, text
// parsed), so an @@i32 target reads an integer column, a double column or a
// numeric text alike, and refuses what does not fit.  A time column's span
// below 0 or of 24 hours or more (MySQL's TIME) stays a span, held in a
// dynamic value: no time of day holds it, and its delivery gives its text.
#pragma once

#include <string>

#include <Poco/Dynamic/Var.h>

#include "result/bind_value.h"

namespace dbi {

// Throws Poco::Data::DataException naming `target` unless the column data
// type code names a type a target can declare.
void CheckDeclarable(int code, const std::string& target);

// The cell (not NULL) as the binder value of the declared type `code`.
// Throws Poco::Data::DataException naming `target` ("@@i32 target 1") when
// the value cannot be converted.
BindValue CellAsDeclared(const Poco::Dynamic::Var& cell, int code, const std::string& target);

// The same value held in a dynamic value of the declared type, as the
// column-value conversion reads it.
Poco::Dynamic::Var CellAsDeclaredVar(const Poco::Dynamic::Var& cell, int code, const std::string& target);

}  // namespace dbi
