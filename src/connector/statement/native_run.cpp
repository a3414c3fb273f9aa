#include "connector/statement/native_run.h"

namespace dbi {

std::optional<NativeRun> RunNatively(Poco::Data::Statement&, const Connector&, BindingCheck) {
    // No connector runs natively yet: every statement goes through the
    // data layer.
    return std::nullopt;
}

}  // namespace dbi
