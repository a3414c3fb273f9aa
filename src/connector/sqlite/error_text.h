// POCO 1.11's SQLite connector builds its exceptions from SQLite's message
// twice over (Utility::throwException passes sqlite3_errmsg as both the
// message and its argument), so a script read
// `near "x": syntax error: near "x": syntax error`.
#pragma once

#include <string>

namespace dbi {

// The message said once, when it was said twice; otherwise as it is.
std::string SqliteErrorSaidOnce(const std::string& message);

}  // namespace dbi
