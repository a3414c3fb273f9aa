// The text of a MySQL error, with advice where the server's alone misleads.
#pragma once

#include <string>

struct st_mysql;

namespace dbi {

// mysql_error(), and for a syntax error in a text of several statements
// the reason: sessions run one statement per call (multi-statements stay
// off, so that a parameter can never smuggle a second statement in).
std::string MySqlErrorText(st_mysql* mysql, const std::string& sql);

}  // namespace dbi
