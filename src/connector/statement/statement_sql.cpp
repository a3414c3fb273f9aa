#include "connector/statement/statement_sql.h"

#include "connector/postgresql/postgresql.h"

namespace dbi {

std::string FinishStatementSql(const Connector& connector, std::string sql) {
    if (connector.backend == Backend::PostgreSQL) sql = HidePostgresFalseMarkers(sql);
    return sql;
}

}  // namespace dbi
