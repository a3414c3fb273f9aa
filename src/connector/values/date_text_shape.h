// The shape of a date or time text, checked before a lenient parser reads
// it (POCO's reads "yesterday" as year 0 and "10:11:12" as 0010-11-12).
#pragma once

#include <string_view>

namespace dbi {

enum class DateTextShape { None, Date, DateTime, Time };

// YYYY-MM-DD, that joined to HH:MM:SS[.fraction] by a blank or T, or a time
// alone; the fields are not checked.
DateTextShape shape_of(std::string_view text);

// True when a text has the shape of a date or of a date and a time,
// or with timeAlone also of a time alone; the
// fields are not checked.
bool HasDateTextShape(std::string_view text, bool timeAlone);

}  // namespace dbi
