// Errors of the binder: the data layer's exception with code -1, so every
// execution function reports them like the data layer's own errors.  The
// conversions' own refusal, ValueRefused, comes with it: the binder catches
// it and names the argument.
#pragma once

#include <string>
#include <utility>

#include <Poco/Data/DataException.h>

#include "result/value_refused.h"

namespace dbi {

[[noreturn]] inline void BinderError(const std::string& message) { throw Poco::Data::DataException(message, -1); }

// A fault of one annotation: its fixed text, which callers match and which
// therefore always comes first, and in words what was wrong and what the
// annotation expects.  MyBinder adds the annotation as the script wrote it
// and its position; raised where the position is not known, the message is
// the fixed text and the words.
class AnnotationError : public Poco::Data::DataException {
public:
    AnnotationError(std::string fixed, std::string why)
        : Poco::Data::DataException(fixed + ": " + why, -1), fixed_(std::move(fixed)), why_(std::move(why)) {}
    ~AnnotationError() noexcept override = default;

    const std::string& fixed() const { return fixed_; }
    const std::string& why() const { return why_; }

private:
    std::string fixed_;
    std::string why_;
};

[[noreturn]] inline void AnnotationFault(std::string fixed, std::string why) {
    throw AnnotationError(std::move(fixed), std::move(why));
}

}  // namespace dbi
