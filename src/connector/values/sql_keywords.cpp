/*
 * Finds where the meaningful text of a SQL string starts, by skipping whitespace and both comment
 * styles, and reads its leading word in upper case.
 */
#include "connector/values/sql_keywords.h"

#include <cctype>

namespace dbi {

std::size_t SkipBlanksAndComments(std::string_view sql, std::size_t at) {
    for (;;) {
        while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
        // A -- comment stops at its newline, which the next round skips as a blank.
        if (sql.compare(at, 2, "--") == 0) {
            at = sql.find('\n', at);
            if (at == std::string_view::npos) return sql.size();
        } else if (sql.compare(at, 2, "/*") == 0) {
            at = sql.find("*/", at + 2);
            if (at == std::string_view::npos) return sql.size();
            at += 2;
        } else {
            return at;
        }
    }
}

std::string FirstKeyword(std::string_view sql) {
    std::string word;
    // Only letters are taken, so "select1" gives "SELECT" and "_x" gives an empty word.
    for (std::size_t i = SkipBlanksAndComments(sql, 0);
         i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])); ++i)
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i])));
    return word;
}

}  // namespace dbi
