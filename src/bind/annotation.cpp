#include "bind/annotation.h"

#include <Poco/Exception.h>

namespace dbi {

ParsedArguments ParseAnnotations(int32_t count, const TObject*) {
    ParsedArguments parsed;
    parsed.specs.resize(count > 0 ? count : 0);
    return parsed;
}

ParsedTarget ParseTarget(const std::string&) { return {}; }

}  // namespace dbi
