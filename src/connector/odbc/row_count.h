// The rows an ODBC execution affected, asked of the driver.
//
// POCO 1.11's ODBC connector keeps the first count it reads
// (ODBCStatementImpl::affectedRowCount caches it while it is not 0), so a
// statement run row by row reports the first row's count for every row:
// UPDATE ... WHERE k >= ? AND s = ? for two rows that change 1 and 0 rows
// reports 2.  And a bulk-bound execution answers the number of parameter
// rows sent: an UPDATE ... WHERE k >= ? run for {1, 3, 5} over three rows
// reports 3 where 4 rows changed.  The drivers know: SQLRowCount gives the
// last execution's count; for an array of parameters MariaDB Connector/ODBC
// and the SQLite driver give the total there, psqlODBC the first parameter
// row's count and each further row's as a result of its own, read with
// SQLMoreResults.
#pragma once

#include <cstddef>
#include <optional>

#include <Poco/Data/StatementImpl.h>

namespace dbi {

// The driver's count for the statement's last execution; none for a
// statement of another connector or with result columns.
std::optional<std::size_t> OdbcRowCount(Poco::Data::StatementImpl& impl);

// The affected rows of a bulk-bound ODBC statement without result columns,
// summed over its parameter rows; read once after the execution.  None for
// any other statement.
std::optional<std::size_t> OdbcBulkRowCount(Poco::Data::StatementImpl& impl);

}  // namespace dbi
