/*
 * Words every refusal of an unholdable result value alike and throws it as
 * Poco::Data::DataException.
 */
#include "connector/values/unheld_value.h"

#include <Poco/Data/DataException.h>
#include <fmt/format.h>

namespace dbi {

void RefuseUnheldValue(const std::string& column, const std::string& what) {
    throw Poco::Data::DataException(fmt::format("column {}: {}; select it as text", column, what));
}

void RefuseDateWithoutHostNumber(const std::string& column, std::string_view text) {
    RefuseUnheldValue(column, fmt::format("the date '{}' has no host date number", text));
}

}  // namespace dbi
