// Errors of the binder: the data layer's exception with code -1, so every
// execution function reports them like the data layer's own errors.  The
// conversions' own refusal, ValueRefused, comes with it: the binder catches
// it and names the argument.
#pragma once

#include <string>

#include <Poco/Data/DataException.h>

#include "result/value_refused.h"

namespace dbi {

[[noreturn]] inline void BinderError(const std::string& message) { throw Poco::Data::DataException(message, -1); }

}  // namespace dbi
