#include "connector/statement/statement_sql.h"

#include "connector/mysql/mysql.h"
#include "connector/postgresql/postgresql.h"

namespace dbi {

std::string FinishStatementSql(const Connector& connector, std::string sql) {
    if (connector.backend == Backend::PostgreSQL) sql = HidePostgresFalseMarkers(sql);
    if (connector.backend == Backend::MySQL) RefuseUnreadableMySqlColumns(connector, sql);
    return sql;
}

}  // namespace dbi
