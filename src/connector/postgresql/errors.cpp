#include "connector/postgresql/postgresql.h"

namespace dbi {

// The connector's exception prefixes the server's refusal with this text.
bool PostgresResultFreedBy(const Poco::Exception& error) {
    return error.message().rfind("[PostgreSQL]: postgresql_stmt_execute error", 0) == 0;
}

std::string PostgresParameterTypeAdvice(const std::string& message) {
    const auto has = [&](const char* words) { return message.find(words) != std::string::npos; };
    // "column "f" is of type boolean but expression is of type integer",
    // "operator does not exist: boolean = integer", "argument of NOT must
    // be type boolean, not type integer"
    if (!has("boolean") || !has("integer") ||
        !(has("expression is of type") || has("operator does not exist") || has("must be type boolean")))
        return {};
    return " (integers are sent as integers, and PostgreSQL does not take one for a boolean: pass the text "
           "\"true\" or \"false\" (\"1\" and \"0\" too), or write ?::boolean in the SQL)";
}

}  // namespace dbi
