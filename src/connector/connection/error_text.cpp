/*
 * Makes connector failure texts readable on one line: ODBC diagnostic dumps are rewritten, and
 * PostgreSQL-family texts get advice about parameter types appended. Connect failures are
 * rewritten only when the URL names the odbc connector, or, when there is no URL, when the message
 * holds diagnostic records.
 */
#include "connector/connection/error_text.h"

#include <locale>

#include <boost/algorithm/string/predicate.hpp>
#include <veltsql/veltsql.h>

#include "connector/odbc/odbc.h"
#include "connector/postgresql/postgresql.h"

namespace dbi {

std::string ReadableErrorText(const Connector& connector, const std::string& message) {
    std::string text = connector.backend == Backend::ODBC ? OdbcReadableText(message) : message;
    // The advice is judged on the already rewritten text, so an ODBC session whose dialect is
    // postgresql gets it too.
    if (connector.is_postgres_family()) text += PostgresParameterTypeAdvice(text);
    return text;
}

std::string ReadableConnectErrorText(const std::string& url, const std::string& message) {
    // A take from a pool knows no URL: only the ODBC connector writes
    // diagnostic records.
    if (url.empty()) return OdbcDiagnostics(message).empty() ? message : OdbcConnectText(message, url);
    std::string connector, connection, dialect;
    // A URL the session library cannot parse leaves the message unchanged.
    if (!veltsql::ParseURI(url, connector, connection, dialect)) return message;
    if (!boost::algorithm::iequals(connector, "odbc", std::locale())) return message;
    // Only the connection part of the URL is passed on, not the connector or the dialect.
    return OdbcConnectText(message, connection);
}

}  // namespace dbi
