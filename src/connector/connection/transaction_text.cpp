/*
 * Recognizes SQL that opens a transaction by its leading keywords, skipping blanks and comments
 * first. Only ODBC connections to PostgreSQL-family databases have to run such text directly.
 */
#include "connector/connection/transaction_text.h"

#include <cctype>
#include <string_view>

#include "connector/values/sql_keywords.h"

namespace dbi {
namespace {

// The word at `at`, matched without regard to case; `at` moves past it.
bool word_at(std::string_view sql, std::size_t& at, std::string_view word) {
    // This check comes first so that at + i stays inside the text; at must not be greater than
    // sql.size().
    if (sql.size() - at < word.size()) return false;
    // Only the text side is upper-cased, so word must be given in upper case.
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(sql[at + i])) != word[i]) return false;
    const std::size_t end = at + word.size();
    // A following letter, digit or underscore means a longer identifier, so BEGINNING or BEGIN_X
    // is not BEGIN.
    if (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_')) return false;
    at = end;
    return true;
}

}  // namespace

bool BeginsTransaction(const std::string& sql) {
    std::size_t at = SkipBlanksAndComments(sql, 0);
    if (word_at(sql, at, "BEGIN")) return true;
    // A failed word_at leaves at unchanged, so START is tried at the same place.
    if (!word_at(sql, at, "START")) return false;
    at = SkipBlanksAndComments(sql, at);
    return word_at(sql, at, "TRANSACTION");
}

bool BeginsTransactionOnlyDirectly(const Connector& connector, const std::string& sql) {
    return connector.is_odbc() && connector.is_postgres_family() && BeginsTransaction(sql);
}

}  // namespace dbi
