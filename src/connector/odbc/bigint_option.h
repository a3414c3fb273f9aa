// The SQLite ODBC driver's BigInt option in an ODBC URL's connection string
// (connector/url_amendment.h says why sessions get it).
#pragma once

#include <string>

namespace dbi {

// true when the ODBC connection string of url names the BigInt option.
bool names_bigint(const std::string& url);
// url with ";BigInt=1" appended to its connection string.
std::string with_bigint(const std::string& url);

}  // namespace dbi
