// Error texts a script can read on one line.  The ODBC connector reports a
// driver's error as a multi-line dump of diagnostic records; the script is
// shown each record's words with its SQLSTATE instead.  Other connectors'
// texts pass unchanged.  PostgreSQL's refusal of an integer for a boolean
// says what to pass instead.  The status a failure gives is not touched here.
#pragma once

#include <string>

#include "connector/connector.h"

namespace dbi {

// The text of a failure on an open session of `connector`.
std::string ReadableErrorText(const Connector& connector, const std::string& message);

// The text of a failure to connect to `url`; for a data source name the
// ODBC driver manager does not know, which name and where to configure it.
// An empty url: a take from a pool, whose URL is not known here.
std::string ReadableConnectErrorText(const std::string& url, const std::string& message);

}  // namespace dbi
