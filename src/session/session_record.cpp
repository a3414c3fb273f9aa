#include "session/session_record.h"

namespace dbi {

SessionRecord::~SessionRecord() {
    if (!release_) return;
    try {
        release_(*this);
    } catch (...) {
        // The connection is left as it is; the pool drops it if it is dead.
    }
}

}  // namespace dbi
