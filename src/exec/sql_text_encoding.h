// SQL text for connectors that take it in a configured encoding
// (Capabilities::sql_in_configured_encoding) arrives in the encoding
// configured as default.odbc_sql_encoding in dbi.ini ("UTF-8", meaning no
// conversion, when not configured) and is converted to UTF-8 before it
// reaches the driver.  Sessions of other connectors keep their text
// unchanged.  Execution functions reach it through StatementText
// (exec/statement_text.h).
#pragma once

#include <string>

#include "connector/connector.h"

namespace dbi {

void ConvertSqlTextEncoding(const Connector& connector, std::string& sql);

}  // namespace dbi
