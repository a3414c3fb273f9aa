// The host handle type "dbisession": its payload and the three callbacks the
// host calls when it creates a handle, frees one, or reads or writes one of
// its members.
//
// Members a script can read: maxfieldsize, connector, dialect, logintimeout,
// connectiontimeout, querytimeout, dbencoding, autocommit, autoextract and
// lastrowid need an open session; any other name reads the registry name.
// Writable: maxfieldsize, logintimeout, connectiontimeout, querytimeout,
// autocommit and autoextract (numbers) and dbencoding (a string); writing
// any other name changes nothing and succeeds.
//
// The property callback returns 0 (refused) when the handle has no open
// session, when a written value has the wrong type, or when the data layer
// raises one of its errors (an unsupported property, among them).  Other
// failures - "lastrowid" on a connector without a last-row-id query, a
// property value of an unexpected type - cannot travel into the host as
// exceptions: the callback refuses too, and on a read leaves the error's
// message as a string in the value so the host can show why.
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
void* session_create() noexcept;
void session_destroy(void* ignored, void* payload) noexcept;
int session_property(ZContext* ctx, TObject* handle, const char* name, void* ignored1, void* ignored2,
                     TObject* value, int set) noexcept;

}  // namespace dbi
