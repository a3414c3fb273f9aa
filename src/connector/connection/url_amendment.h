// Options a driver needs in its connection string, added when the script's
// URL does not name them.
//
// SQLite through ODBC keeps 64-bit integers that the SQLite ODBC driver
// reports as 32-bit SQL_INTEGER columns, and the data layer reads them in
// 32 bits: 5000000000 arrived as 705032704.  The driver's BigInt=1 option
// reports INTEGER, INT and their kin as SQL_BIGINT.  Sessions and pools the
// plug-in opens on that driver get it unless their connection string
// already says BigInt (either way).
#pragma once

#include <string>

#include "connector/connector.h"

namespace dbi {

// The URL a session opened from url should be opened again with: url with
// ";BigInt=1" appended for an ODBC session on the SQLite driver whose
// connection string does not name BigInt; empty when url is right as it
// is.  opened is what ConnectorOf answered for the session.
std::string AmendedUrl(const Connector& opened, const std::string& url);

// False when AmendedUrl would amend url for no session at all, so that a
// pool need not open a session to find out.
bool UrlMayNeedAmending(const std::string& url);

}  // namespace dbi
