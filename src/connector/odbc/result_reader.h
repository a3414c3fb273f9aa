// One result of an ODBC statement handle read into memory, with the value
// types and column data type codes every ODBC reading of the plug-in
// delivers (internal to connector/).
#pragma once

#include <memory>

#include <sql.h>

#include "connector/odbc/driver_reads.h"
#include "connector/result_source.h"

namespace dbi {

// Describes the handle's current result and fetches all its rows (ODBC
// cannot tell a result's row count in advance).  The handle is left after
// the last row, ready for SQLMoreResults.  Throws the connector's
// StatementException for a driver error, DataException for a value the
// driver got wrong (odbc/driver_reads.h).
std::unique_ptr<ResultSource> ReadOdbcResult(SQLHSTMT h, const OdbcDriverReads& reads);

}  // namespace dbi
