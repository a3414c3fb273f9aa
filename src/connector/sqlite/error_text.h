// POCO 1.11's SQLite connector builds its exceptions from SQLite's message
// twice over (Utility::throwException passes sqlite3_errmsg as both the
// message and its argument), so a script read
// `near "x": syntax error: near "x": syntax error`.
#pragma once

#include <Poco/Exception.h>

namespace dbi {

// Throws the error again with its message said once, when it was said
// twice; returns otherwise (the caller rethrows the original).
void RethrowSqliteErrorSaidOnce(const Poco::Exception& error);

}  // namespace dbi
