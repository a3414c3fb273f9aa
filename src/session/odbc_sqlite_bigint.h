// SQLite through ODBC keeps 64-bit integers that the SQLite ODBC driver
// reports as 32-bit SQL_INTEGER columns, and the data layer reads them in 32
// bits: 5000000000 arrived as 705032704.  The driver's BigInt=1 option
// reports INTEGER, INT and their kin as SQL_BIGINT.  Sessions and pools the
// plug-in opens on a SQLite driver get it unless their connection string
// already says BigInt (either way).
#pragma once

#include <string>

#include "session/registry.h"

namespace dbi {

// true when the ODBC connection string of url names the BigInt option.
bool names_bigint(const std::string& url);
// url with ";BigInt=1" appended to its connection string.
std::string with_bigint(const std::string& url);

// Opens a session for url; an ODBC session on the SQLite driver whose
// connection string does not name BigInt is opened again with BigInt=1.
SessionPtr open_session(const std::string& url);

// The URL a pool should open its sessions with: url itself, or url with
// BigInt=1 when it is an ODBC URL of a SQLite driver not naming BigInt.
// Finding the driver takes one connection; when that fails, url itself.
std::string pool_url(const std::string& url);

}  // namespace dbi
