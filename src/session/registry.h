// The process-wide registry of open sessions.  A script's dbisession handle
// carries only a name; the session lives here under that name, shared with
// whatever else uses it (a statement running on it).
// Removing an entry drops the registry's reference, not the session.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <zorn.h>

#include "session/session_record.h"

namespace dbi {

class TDbiSession;

// "dbsession${}" with the next session number; numbers are never reused.
std::string register_session(SessionPtr session);
// true when an entry of exactly that name was erased.
bool unregister_session(const std::string& name);
// The open session behind a dbisession handle value, or empty.
SessionPtr find_session(const TObject* value);
// Erases the payload's entry and renames the payload "DELETED:" + old name,
// in one step so that a lookup on another thread sees either name whole.
// true when an entry was erased.
bool close_session(TDbiSession& payload);
// A copy of the payload's name, taken under the registry lock.
std::string session_name(const TDbiSession& payload);
// Number of registered sessions (diagnostics and tests).
std::size_t registered_session_count();

// The one lock of every registry of the plug-in (sessions, pending work,
// prepared statements) and of naming their entries.  Held for one insert,
// lookup or erase; never during database work, a host call or a wait.
std::mutex& RegistryMutex();

// "{prefix}${n}" with the next number of the counter that result, statement
// and copy names share ("result$1", "stmt$2", "copy$3"); call it with
// RegistryMutex() held, in the step that registers the name.
std::string NextWorkName(const char* prefix);

}  // namespace dbi
