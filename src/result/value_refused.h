// The refusal of a value by a conversion between host and data layer.
#pragma once

#include <string>

#include <Poco/Data/DataException.h>

namespace dbi {

// A value of the kind a type takes that the type cannot hold exactly (a
// number out of its range, a date outside the calendar, text that is not
// UTF-8).  The conversions say what is wrong with the value; the binder,
// which knows where the value came from, catches it and names the argument.
class ValueRefused : public Poco::Data::DataException {
public:
    explicit ValueRefused(const std::string& reason) : Poco::Data::DataException(reason, -1) {}
};

}  // namespace dbi
