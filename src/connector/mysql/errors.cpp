#include "connector/mysql/mysql.h"

#include <mysql/mysql.h>
#include <mysql/mysqld_error.h>

#include "connector/statement/sql_markers.h"

namespace dbi {

std::string MySqlErrorText(st_mysql* mysql, const std::string& sql) {
    std::string text = mysql_error(mysql);
    if (mysql_errno(mysql) == ER_PARSE_ERROR && HoldsSeveralStatements(sql, SqlLexing::MySQL))
        text += " (MySQL sessions run one statement per call: send each statement in a call of its own)";
    return text;
}

}  // namespace dbi
