// Where the plug-in's connections are opened.
//
// Some drivers are not safe to connect from two threads at once
// (connector/connection/url_rules.h says which).  Their connections therefore open one
// at a time (a lock of their own, never held with the registry lock); once
// open, sessions run in parallel.
#pragma once

#include <string>

#include <veltsql/veltsql.h>

namespace dbi {

// veltsql::CreateSessionPtr, one connect at a time where the URL needs it.
veltsql::DBSessionPtr OpenConnection(const std::string& url);
// Remembers the URL rules of a pool the plug-in has just created.
void NotePool(const std::string& pool, const std::string& url);
// veltsql::getPoolSessionPtr, which connects when the pool has no idle
// session; pools do not say their connector, so a take from a pool not
// noted, or whose URL needs it, waits its turn.
veltsql::DBSessionPtr TakeFromPool(const std::string& pool);

}  // namespace dbi
