// A session taken from a pool goes back as it came out: its open
// transaction rolled back, whether begun through the data layer, by SQL
// text or implicitly with autocommit off, and the settings a script changed
// (autocommit, autoextract, maxfieldsize, querytimeout) restored.  The next
// script to take the connection would otherwise be inside the abandoned
// transaction, and its COMMIT would keep what the first script dropped.
#pragma once

#include "session/session_record.h"

namespace dbi {

// Remembers the session's settings now, and resets the connection to them
// when the record is released.
void ReturnToPoolAsTaken(SessionRecord& record);

}  // namespace dbi
