/*
 * Resets a never-run statement for reuse: its bindings are cleared, its upper extraction limit set
 * to unlimited and its lower limit to zero.
 */
#include "connector/statement/unbind.h"

#include <Poco/Data/Limit.h>

#include "connector/gate/poco_gate.h"

namespace dbi {

void Unbind(Poco::Data::Statement& stmt) {
    Poco::Data::StatementImpl& impl = *gate::ImplOf(stmt);
    gate::BindingsOf(impl).clear();
    impl.setExtractionLimit(Poco::Data::Limit(Poco::Data::Limit::LIMIT_UNLIMITED, false, false));
    impl.setExtractionLimit(Poco::Data::Limit(0, false, true));
}

}  // namespace dbi
