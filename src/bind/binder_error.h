// Errors of the binder: the data layer's exception with code -1, so every
// execution function reports them like the data layer's own errors.
#pragma once

#include <string>

#include <Poco/Data/DataException.h>

namespace dbi {

[[noreturn]] inline void BinderError(const std::string& message) { throw Poco::Data::DataException(message, -1); }

// A value of the kind a type takes that the type cannot hold exactly (a
// number out of its range, a date outside the calendar, text that is not
// UTF-8).  The conversions say what is wrong with the value; the binder,
// which knows where the value came from, catches it and names the argument.
class ValueRefused : public Poco::Data::DataException {
public:
    explicit ValueRefused(const std::string& reason) : Poco::Data::DataException(reason, -1) {}
};

}  // namespace dbi
