/*
 * Builds the POCO StatementException values a native run throws for a server refusal or a failed
 * connection, worded as POCO's connector words them. The execute error appends five diagnostic
 * fields of the result, each "N/A" when the server sent none, and the prepare error appends the
 * statement's text. PostgresResultFreedBy recognises an execute error by its message prefix, and
 * PostgresParameterTypeAdvice adds a hint to the server's boolean-versus-integer refusals.
 */
#include "connector/postgresql/postgresql.h"

#include <Poco/Data/PostgreSQL/PostgreSQLException.h>

namespace dbi {
namespace {

// PQresultErrorField gives null for a field the result does not carry, so the "N/A" keeps a null
// pointer out of the string concatenations below.
const char* field_or_na(const PGresult* result, int field) {
    const char* text = PQresultErrorField(result, field);
    return text != nullptr ? text : "N/A";
}

}  // namespace

std::unique_ptr<Poco::Exception> PostgresExecuteError(const PGresult* result) {
    return std::make_unique<Poco::Data::PostgreSQL::StatementException>(
        std::string("postgresql_stmt_execute error: ") + PQresultErrorMessage(result) +
        " Severity: " + field_or_na(result, PG_DIAG_SEVERITY) + " State: " + field_or_na(result, PG_DIAG_SQLSTATE) +
        " Detail: " + field_or_na(result, PG_DIAG_MESSAGE_DETAIL) + " Hint: " +
        field_or_na(result, PG_DIAG_MESSAGE_HINT) + " Constraint: " + field_or_na(result, PG_DIAG_CONSTRAINT_NAME));
}

std::unique_ptr<Poco::Exception> PostgresPrepareError(const PGresult* result, const std::string& sql) {
    return std::make_unique<Poco::Data::PostgreSQL::StatementException>(std::string("postgresql_stmt_prepare error: ") +
                                                                        PQresultErrorMessage(result) + " " + sql);
}

std::unique_ptr<Poco::Exception> PostgresConnectionError(PGconn* conn) {
    return std::make_unique<Poco::Data::PostgreSQL::StatementException>(std::string("postgresql_stmt_execute error: ") +
                                                                        PQerrorMessage(conn));
}

// The connector's exception prefixes the server's refusal with this text.
bool PostgresResultFreedBy(const Poco::Exception& error) {
    // rfind starting at position 0 can only match at the very start, so this is a prefix test:
    // true only when the message begins with the text.
    return error.message().rfind("[PostgreSQL]: postgresql_stmt_execute error", 0) == 0;
}

// Returns an empty string unless the message names both boolean and integer and also carries one
// of the three phrases below.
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
