/*
 * For ODBC sessions only, passes the SQL text through convert_charset between "UTF-8" and the
 * configured odbc_sql_encoding, unless that setting is empty or "UTF-8".
 */
#include "exec/odbc_sql_text.h"

#include "plugin/charset.h"
#include "session/config.h"

namespace dbi {

void ConvertOdbcSqlText(const Connector& connector, std::string& sql) {
    if (!connector.is_odbc()) return;
    const std::string encoding = odbc_sql_encoding();
    if (encoding.empty() || encoding == "UTF-8") return;
    sql = convert_charset(sql, "UTF-8", encoding);
}

}  // namespace dbi
