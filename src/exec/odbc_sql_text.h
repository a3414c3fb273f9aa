// SQL text for ODBC sessions arrives in the encoding configured as
// default.odbc_sql_encoding in dbi.ini ("UTF-8", meaning no conversion, when
// not configured) and is converted to UTF-8 before it reaches the driver.
// Every execution function applies this before it hands SQL to the data
// layer.  Sessions of other connectors keep their text unchanged.
#pragma once

#include <string>

#include "session/registry.h"

namespace dbi {

void ConvertOdbcSqlText(const SessionPtr& session, std::string& sql);

}  // namespace dbi
