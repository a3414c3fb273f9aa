/*
 * Builds MySQL error text, adding advice when a parse error comes from text holding several
 * statements.
 */
#include "connector/mysql/mysql.h"

#include <mysql/mysql.h>
#include <mysql/mysqld_error.h>

#include "connector/statement/sql_markers.h"

namespace dbi {

// Returns empty text for any other error, so callers can always append it.
std::string MySqlSeveralStatementsAdvice(unsigned int error, const std::string& sql) {
    if (error == ER_PARSE_ERROR && HoldsSeveralStatements(sql, SqlLexing::MySQL))
        return " (MySQL sessions run one statement per call: send each statement in a call of its own)";
    return {};
}

std::string MySqlErrorText(st_mysql* mysql, const std::string& sql) {
    return mysql_error(mysql) + MySqlSeveralStatementsAdvice(mysql_errno(mysql), sql);
}

}  // namespace dbi
