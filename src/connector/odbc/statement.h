// Statements on ODBC sessions, which read binary values whole when they
// read piecewise (connector/odbc/binary_extractor.h); in all else they are
// the connector's own.  Every statement the plug-in runs on an ODBC
// session is made here (connector/new_statement.h).
#pragma once

#include <Poco/Data/Statement.h>

#include "connector/connector.h"

namespace dbi {

// A statement on a session of the ODBC connector (pooled or not).
Poco::Data::Statement NewOdbcStatement(const Connector& connector);

}  // namespace dbi
