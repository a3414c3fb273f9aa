// Where the plug-in's connections are opened.
//
// ODBC drivers are not safe to connect from two threads at once: psqlODBC
// calls setlocale() and the SQLite driver formats into a static buffer
// while connecting.  Connections therefore open one at a time (a lock of
// their own, never held with the registry lock); once open, sessions run in
// parallel.
#pragma once

#include <string>

#include <veltsql/veltsql.h>

namespace dbi {

// veltsql::CreateSessionPtr, one ODBC connect at a time.
veltsql::DBSessionPtr OpenConnection(const std::string& url);
// veltsql::getPoolSessionPtr, which connects when the pool has no idle
// session; pools do not say their connector, so every take waits its turn.
veltsql::DBSessionPtr TakeFromPool(const std::string& pool);

}  // namespace dbi
