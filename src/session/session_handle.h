// The host handle type "dbisession" and its payload.
#pragma once

#include <string>

#include <zorn.h>

namespace dbi {

inline constexpr const char* kSessionTypeName = "dbisession";

// Payload of every dbisession handle: the session's registry name, empty
// until registered, "DELETED:" + old name after dbi_close.
class TDbiSession {
public:
    virtual ~TDbiSession() = default;
    std::string name;
};

// The payload of a handle value when it is a dbisession handle, else null.
TDbiSession* session_payload(const TObject* value);

// Handle callbacks.
void* session_create();
void session_destroy(void* ignored, void* payload);
int session_property(ZContext* ctx, TObject* handle, const char* name, void* ignored1, void* ignored2,
                     TObject* value, int set);

}  // namespace dbi
