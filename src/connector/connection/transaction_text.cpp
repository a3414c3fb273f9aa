#include "connector/connection/transaction_text.h"

#include <cctype>
#include <string_view>

namespace dbi {
namespace {

// Past blanks, -- comments and /* */ comments.
std::size_t skip_blanks(std::string_view sql, std::size_t at) {
    for (;;) {
        while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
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

// The word at `at`, matched without regard to case; `at` moves past it.
bool word_at(std::string_view sql, std::size_t& at, std::string_view word) {
    if (sql.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(sql[at + i])) != word[i]) return false;
    const std::size_t end = at + word.size();
    if (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_')) return false;
    at = end;
    return true;
}

}  // namespace

bool BeginsTransaction(const std::string& sql) {
    std::size_t at = skip_blanks(sql, 0);
    if (word_at(sql, at, "BEGIN")) return true;
    if (!word_at(sql, at, "START")) return false;
    at = skip_blanks(sql, at);
    return word_at(sql, at, "TRANSACTION");
}

bool BeginsTransactionOnlyDirectly(const Connector& connector, const std::string& sql) {
    return connector.is_odbc() && connector.is_postgres_family() && BeginsTransaction(sql);
}

}  // namespace dbi
