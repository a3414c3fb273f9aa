/*
 * For connectors whose capabilities set sql_in_configured_encoding, passes the SQL text through
 * convert_charset between "UTF-8" and the configured odbc_sql_encoding; an empty or "UTF-8"
 * setting leaves it unchanged.
 */
#include "exec/sql_text_encoding.h"

#include "plugin/charset.h"
#include "session/config.h"

namespace dbi {

void ConvertSqlTextEncoding(const Connector& connector, std::string& sql) {
    if (!connector.can.sql_in_configured_encoding) return;
    const std::string encoding = odbc_sql_encoding();
    if (encoding.empty() || encoding == "UTF-8") return;
    sql = convert_charset(sql, "UTF-8", encoding);
}

}  // namespace dbi
