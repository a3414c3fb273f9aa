// Statements on ODBC sessions, which read binary values whole when they
// read piecewise (connector/odbc/binary_extractor.h), and TIME columns as
// the driver's text where its time structure cannot hold them
// (driver_reads.h, timesAsText); in all else they are the connector's own.
// Every statement the plug-in runs on an ODBC session is made here
// (connector/new_statement.h).
#pragma once

#include <cstddef>

#include <Poco/Data/Statement.h>
#include <Poco/Data/StatementImpl.h>

#include "connector/connector.h"

namespace dbi {

// A statement on a session of the ODBC connector (pooled or not).
Poco::Data::Statement NewOdbcStatement(const Connector& connector);

// Whether column `col` of a statement made by NewOdbcStatement is a TIME
// column its record set holds as the driver's text.
bool OdbcReadsTimeAsText(Poco::Data::StatementImpl& impl, std::size_t col);

}  // namespace dbi
