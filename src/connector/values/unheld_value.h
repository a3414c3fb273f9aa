// A value the host cannot hold exactly.  Every reader of result values (the
// connectors' readers of record sets and of direct results) refuses such a
// value through this one function, so that each refusal names the column
// and what to select instead in the same words; the conversion into host
// values (result/host_value.h) words its refusals of columns alike.
#pragma once

#include <string>
#include <string_view>

namespace dbi {

// Throws Poco::Data::DataException "column <column>: <what>; select it as
// text".  `what` says which value it is and why the host cannot hold it.
[[noreturn]] void RefuseUnheldValue(const std::string& column, const std::string& what);

// A date or date-time column's value that is no calendar date of the years
// 0 to 9999 ('infinity', a BC date, MySQL's day 0), shown as `text`.
[[noreturn]] void RefuseDateWithoutHostNumber(const std::string& column, std::string_view text);

}  // namespace dbi
