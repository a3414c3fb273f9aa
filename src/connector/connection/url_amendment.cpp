/*
 * Decides whether an ODBC session on the SQLite driver must be reopened with BigInt=1. It also
 * lets a pool rule a URL out from the URL alone, without opening a session.
 */
#include "connector/connection/url_amendment.h"

#include <locale>

#include <boost/algorithm/string/predicate.hpp>
#include <veltsql/veltsql.h>

#include "connector/odbc/odbc.h"

namespace dbi {
namespace {

bool is_sqlite_odbc(const Connector& connector) { return connector.is_odbc() && connector.is_sqlite_ci(); }

}  // namespace

std::string AmendedUrl(const Connector& opened, const std::string& url) {
    // Empty means no reopening is needed: the connector is something else, or the URL already
    // names BigInt with either value.
    if (!is_sqlite_odbc(opened) || names_bigint(url)) return {};
    return with_bigint(url);
}

bool UrlMayNeedAmending(const std::string& url) {
    // Only an ODBC URL reaches the SQLite driver through ODBC.
    std::string connector, connection, dialect;
    // A URL that cannot be parsed, is not odbc, or already names BigInt can never be amended.
    return veltsql::ParseURI(url, connector, connection, dialect) &&
           boost::algorithm::iequals(connector, "odbc", std::locale()) && !names_bigint(url);
}

}  // namespace dbi
