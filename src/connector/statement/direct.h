// Direct execution through a connector's own client library: the SQL text
// goes to the server as it is (no preparation, no parameters), so texts that
// a prepared statement cannot run do run.  Of the results the text yields,
// the first that has columns is delivered (its rows), and the rest are read
// and dropped so the connection stays usable; an error in any statement of
// the text is raised.  When no result has columns, the affected-row counts
// of all statements are added up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "connector/connector.h"
#include "connector/statement/result_source.h"

namespace dbi {

struct DirectResult {
    std::unique_ptr<ResultSource> rows;  // null: no result had columns
    int64_t affected = 0;
};

// Runs the text on the connector's own client library.  Throws
// NotSupportedException for a connector without direct execution, and the
// connector's own exceptions for database errors.  queryTimeout, in
// seconds, bounds the execution where the connector has a time-out (ODBC);
// 0 or less leaves it unbounded.
DirectResult ExecuteDirectly(const Connector& connector, const std::string& sql, int queryTimeout = 0);

// The session's query time-out in seconds (its "queryTimeout" property),
// for ExecuteDirectly; 0 where the connector has none.
int DirectQueryTimeout(const Connector& connector);

}  // namespace dbi
