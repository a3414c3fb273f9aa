/*
 * Tells whether an ODBC URL's connection string names the BigInt attribute, and appends it; the
 * connection string is the part veltsql::ParseURI splits out, read as ';'-separated name=value
 * attributes.
 */
#include "connector/odbc/odbc.h"

#include <locale>

#include <Poco/String.h>
#include <boost/algorithm/string/predicate.hpp>
#include <veltsql/veltsql.h>

namespace dbi {

bool names_bigint(const std::string& url) {
    std::string connector, connection, dialect;
    if (!veltsql::ParseURI(url, connector, connection, dialect)) return false;
    std::size_t start = 0;
    // The `<=` also visits the empty piece after a trailing ';': "A=1;" checks "A=1", then "",
    // then start becomes 5 and the loop ends.
    while (start <= connection.size()) {
        std::size_t end = connection.find(';', start);
        if (end == std::string::npos) end = connection.size();
        const std::string attribute = connection.substr(start, end - start);
        const std::size_t eq = attribute.find('=');
        // Only the trimmed name counts, in any case, and the value is ignored, so " bigint =0"
        // matches too.
        if (eq != std::string::npos &&
            boost::algorithm::iequals(Poco::trim(attribute.substr(0, eq)), "BigInt", std::locale()))
            return true;
        start = end + 1;
    }
    return false;
}

std::string with_bigint(const std::string& url) {
    std::string amended = Poco::trimRight(url);
    // For example, "x;A=1 " becomes "x;A=1;BigInt=1".
    if (!amended.empty() && amended.back() != ';') amended += ';';
    return amended + "BigInt=1";
}

}  // namespace dbi
