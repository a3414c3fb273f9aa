#include "session/session_handle.h"

#include <cstring>
#include <memory>
#include <new>

#include "session/registry.h"

namespace dbi {

TDbiSession* session_payload(const TObject* value) {
    const ZAny* any = value != nullptr ? Zorn_GetAny(value) : nullptr;
    if (any == nullptr || any->type_name == nullptr) return nullptr;
    const std::size_t n = std::strlen(kSessionTypeName);
    if (static_cast<std::size_t>(any->type_name_len) != n || std::memcmp(any->type_name, kSessionTypeName, n) != 0)
        return nullptr;
    return static_cast<TDbiSession*>(Zorn_GetDataFromAny(any));
}

void* session_create() noexcept {
    try {
        return std::make_unique<TDbiSession>().release();  // the host owns it until session_destroy
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void session_destroy(void* /*ignored*/, void* payload) noexcept {
    if (payload == nullptr) return;
    std::unique_ptr<TDbiSession> owned(static_cast<TDbiSession*>(payload));
    try {
        // After dbi_close the name carries "DELETED:" and erases nothing.
        unregister_session(owned->name);
    } catch (...) {
        // Nothing may unwind into the host; a lock failure leaves the entry.
    }
}

}  // namespace dbi
