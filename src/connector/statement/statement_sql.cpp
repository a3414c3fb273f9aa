/*
 * Applies the backend-specific passes to a statement's text: PostgreSQL text has its false `$n`
 * markers hidden, and parameter types are declared either by PostgreSQL's own casts or, for ODBC
 * with PostgreSQL lexing, by casts on the `?` markers.
 */
#include "connector/statement/statement_sql.h"

#include "connector/postgresql/postgresql.h"
#include "connector/statement/sql_markers.h"

namespace dbi {

std::string FinishStatementSql(const Connector& connector, std::string sql) {
    if (connector.backend == Backend::PostgreSQL) sql = HidePostgresFalseMarkers(sql);
    return sql;
}

std::string DeclareParameterTypes(const Connector& connector, std::string sql, const ParameterTypes& types) {
    if (types.empty()) return sql;
    if (connector.backend == Backend::PostgreSQL) return DeclarePostgresParameterTypes(sql, types);
    // psqlODBC leaves every parameter untyped too: its `?` markers are cast.
    if (connector.backend == Backend::ODBC && connector.can.lexing == SqlLexing::PostgreSQL) {
        std::vector<const char*> casts;
        bool any = false;
        // A type with no PostgreSQL name still pushes null, so casts[k] stays aligned with the
        // k-th marker; when every entry is null the text is returned unchanged.
        for (Poco::Data::MetaColumn::ColumnDataType type : types) {
            casts.push_back(PostgresTypeName(type));
            any = any || casts.back() != nullptr;
        }
        if (any) sql = CastQuestionMarkers(sql, connector.can.lexing, casts);
    }
    return sql;
}

}  // namespace dbi
