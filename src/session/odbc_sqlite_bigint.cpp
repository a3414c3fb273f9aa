/*
 * Makes ODBC sessions that reach SQLite carry BigInt=1 in their connection string, unless the URL
 * already names a BigInt attribute with any value. open_session opens the session as given, tests
 * it, and reopens it with the amended URL. pool_url opens a probe session only to choose the URL a
 * pool is created with.
 */
#include "session/odbc_sqlite_bigint.h"

#include <locale>

#include <Poco/Exception.h>
#include <Poco/String.h>
#include <boost/algorithm/string/predicate.hpp>

#include "session/connector_tests.h"
#include "session/session_record.h"
#include "session/secrets.h"

namespace dbi {
namespace {

bool is_sqlite_odbc(const SessionPtr& session) { return is_odbc(session) && is_sqlite_ci(session); }

}  // namespace

bool names_bigint(const std::string& url) {
    std::string connector, connection, dialect;
    // A URL that does not parse counts as not naming BigInt.
    if (!veltsql::ParseURI(url, connector, connection, dialect)) return false;
    std::size_t start = 0;
    // The "<=" also reads an empty last piece, and start = size+1 ends the loop. For "DSN=x;
    // bigint = 0" the second piece's trimmed key matches, so even a value of 0 counts.
    while (start <= connection.size()) {
        std::size_t end = connection.find(';', start);
        if (end == std::string::npos) end = connection.size();
        const std::string attribute = connection.substr(start, end - start);
        const std::size_t eq = attribute.find('=');
        if (eq != std::string::npos &&
            boost::algorithm::iequals(Poco::trim(attribute.substr(0, eq)), "BigInt", std::locale()))
            return true;
        start = end + 1;
    }
    return false;
}

std::string with_bigint(const std::string& url) {
    // For "DSN=x " this gives "DSN=x;" and then "DSN=x;BigInt=1"; a URL already ending in ';' gets
    // no second one.
    std::string amended = Poco::trimRight(url);
    if (!amended.empty() && amended.back() != ';') amended += ';';
    return amended + "BigInt=1";
}

SessionPtr open_session(const std::string& url) {
    SessionPtr session = adopt_session(veltsql::CreateSessionPtr(url.c_str()));
    if (!session || !session->session || !is_sqlite_odbc(session) || names_bigint(url)) return session;
    // The first session is released before the amended one is opened.
    session.reset();
    return adopt_session(veltsql::CreateSessionPtr(with_bigint(url).c_str()));
}

std::string pool_url(const std::string& url) {
    // Non-ODBC URLs, and URLs already naming BigInt, are returned without opening a probe.
    if (!is_odbc_url(url) || names_bigint(url)) return url;
    try {
        const SessionPtr probe = adopt_session(veltsql::CreateSessionPtr(url.c_str()));
        if (probe && probe->session && is_sqlite_odbc(probe)) return with_bigint(url);
    } catch (const Poco::Exception&) {
        // The pool reports the failure when it opens its first session.
    }
    return url;
}

}  // namespace dbi
