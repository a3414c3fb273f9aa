// How many parameters an ODBC driver finds in a text, asked of the driver
// itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <sql.h>

namespace dbi {

// The parameter markers the driver finds in sql (SQLPrepare on a statement
// handle of its own, then SQLNumParams); unknown when the driver cannot
// prepare the text without running it.
std::optional<std::size_t> OdbcParameterCount(SQLHDBC dbc, const std::string& sql);

}  // namespace dbi
