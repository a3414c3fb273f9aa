/*
 * Derives the rules that apply before a connection opens from the connector name in a URL; both
 * rules hold exactly when that name is odbc, in any letter case.
 */
#include "connector/connection/url_rules.h"

#include <locale>

#include <boost/algorithm/string/predicate.hpp>
#include <veltsql/veltsql.h>

namespace dbi {

UrlRules RulesOfUrl(const std::string& url) {
    std::string connector, connection, dialect;
    UrlRules rules;
    // An unparseable URL keeps both rules false.
    if (!veltsql::ParseURI(url, connector, connection, dialect)) return rules;
    const bool odbc = boost::algorithm::iequals(connector, "odbc", std::locale());
    rules.connect_one_at_a_time = odbc;
    rules.messages_in_utf8 = odbc;
    return rules;
}

}  // namespace dbi
