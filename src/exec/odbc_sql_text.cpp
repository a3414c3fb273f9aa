#include "exec/odbc_sql_text.h"

#include "result/charset.h"
#include "session/config.h"
#include "session/connector.h"

namespace dbi {

void ConvertOdbcSqlText(const SessionPtr& session, std::string& sql) {
    if (!is_odbc(session)) return;
    const std::string encoding = odbc_sql_encoding();
    if (encoding.empty() || encoding == "UTF-8") return;
    sql = convert_charset(sql, "UTF-8", encoding);
}

}  // namespace dbi
