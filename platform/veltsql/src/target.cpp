// From a connection URL to a connector name and the connection string in
// that connector's own syntax.
//
// The connectors parse their strings in their own ways, and some values
// cannot travel through them: the PostgreSQL connector splits its string at
// every space before libpq sees it, and the MySQL connector splits at ';' and
// trims blanks around values.  Such values are refused here with a clear
// error instead of reaching the server mangled.
#include <algorithm>
#include <cctype>

#include <Poco/Data/DataException.h>
#include <Poco/Data/ODBC/Connector.h>
#include <Poco/Data/MySQL/Connector.h>
#include <Poco/Data/PostgreSQL/Connector.h>
#include <Poco/Data/SQLite/Connector.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#include "internal.h"
#include "veltsql/veltsql.h"

namespace veltsql::detail {
namespace {

using Poco::Data::DataException;

[[noreturn]] void badUrl(const std::string& url, const std::string& reason) {
    throw DataException("cannot use URL " + MaskSecrets(url) + ": " + reason);
}

bool equalsNoCase(const std::string& a, const std::string& b) { return Poco::icompare(a, b) == 0; }

// --- ODBC ---------------------------------------------------------------

struct OdbcAttribute {
    std::size_t begin = 0, end = 0;  // span in the string, with its ';'
    std::string key, value;          // value without its braces
};

std::vector<OdbcAttribute> splitOdbc(const std::string& s) {
    std::vector<OdbcAttribute> out;
    std::size_t i = 0;
    while (i < s.size()) {
        OdbcAttribute a;
        a.begin = i;
        const std::size_t eq = s.find_first_of("=;", i);
        std::size_t stop;
        if (eq == std::string::npos || s[eq] == ';') {
            stop = eq == std::string::npos ? s.size() : eq;
            a.key = Poco::trim(s.substr(i, stop - i));
        } else {
            a.key = Poco::trim(s.substr(i, eq - i));
            std::size_t v = eq + 1;
            while (v < s.size() && s[v] == ' ') ++v;
            if (v < s.size() && s[v] == '{') {
                std::size_t j = v + 1;
                for (; j < s.size(); ++j) {
                    if (s[j] == '}') {
                        if (j + 1 < s.size() && s[j + 1] == '}') {
                            ++j;
                        } else {
                            break;
                        }
                    }
                    a.value += s[j];
                }
                stop = std::min(s.find(';', j), s.size());
            } else {
                stop = std::min(s.find(';', v), s.size());
                a.value = Poco::trim(s.substr(v, stop - v));
            }
        }
        a.end = stop < s.size() ? stop + 1 : stop;
        out.push_back(std::move(a));
        i = out.back().end;
    }
    return out;
}

Target odbcTarget(const std::string& url, const std::string& rest) {
    Target t;
    t.scheme = "odbc";
    t.connectorKey = Poco::Data::ODBC::Connector::KEY;
    bool dialectSeen = false;
    for (const OdbcAttribute& a : splitOdbc(rest)) {
        if (equalsNoCase(a.key, "dialect")) {
            // As for every ODBC keyword, the first occurrence counts.
            if (!dialectSeen) t.dialect = Poco::toLower(a.value);
            if (t.dialect.empty()) badUrl(url, "dialect= names no dialect");
            dialectSeen = true;
            continue;
        }
        if (equalsNoCase(a.key, "pwd") || equalsNoCase(a.key, "password")) t.secrets.push_back(a.value);
        t.connectionString.append(rest, a.begin, a.end - a.begin);
    }
    if (Poco::trim(t.connectionString).empty()) badUrl(url, "no ODBC connection string after odbc://");
    return t;
}

// --- PostgreSQL and MySQL -----------------------------------------------

struct Credentials {
    std::string user, password, rawPassword;
    bool hasPassword = false;
};

std::string decoded(const std::string& url, const std::string& part) {
    std::string out;
    try {
        Poco::URI::decode(part, out);
    } catch (const Poco::Exception&) {
        badUrl(url, "bad percent-encoding in user name or password");
    }
    return out;
}

// Poco::URI keeps the user part as written, so an encoded ':' in the user
// name does not split it.
Credentials credentials(const std::string& url, const std::string& userInfo) {
    Credentials c;
    const std::size_t colon = userInfo.find(':');
    c.user = decoded(url, userInfo.substr(0, colon));
    if (colon != std::string::npos) {
        c.hasPassword = true;
        c.rawPassword = userInfo.substr(colon + 1);
        c.password = decoded(url, c.rawPassword);
    }
    return c;
}

std::string libpqValue(const std::string& url, const std::string& value, const char* what) {
    if (value.find(' ') != std::string::npos)
        badUrl(url, std::string("the PostgreSQL connector cannot pass a ") + what + " containing a space");
    std::string out = "'";
    for (char c : value) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string mysqlValue(const std::string& url, const std::string& value, const char* what) {
    const bool padded = !value.empty() && (std::isspace(static_cast<unsigned char>(value.front())) ||
                                           std::isspace(static_cast<unsigned char>(value.back())));
    if (value.find(';') != std::string::npos || padded)
        badUrl(url, std::string("the MySQL connector cannot pass a ") + what +
                        " containing ';' or beginning or ending with white space");
    return value;
}

Target serverTarget(const std::string& url, const std::string& scheme) {
    // Poco::URI keeps only what follows the last '@' as the host and drops
    // the rest without complaint, so an unencoded '@' is refused here.
    const std::size_t authorityStart = url.find("://") + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", authorityStart), url.size());
    if (std::count(url.begin() + authorityStart, url.begin() + authorityEnd, '@') > 1)
        badUrl(url, "'@' in a user name or password must be written %40");

    Poco::URI uri;
    try {
        uri = Poco::URI(url);
    } catch (const Poco::Exception&) {
        // Poco's message may quote a piece of the password; ours does not.
        badUrl(url, "not a valid URL (write reserved characters in user name and password percent-encoded)");
    }
    if (!uri.getFragment().empty()) badUrl(url, "a fragment (#...) is not allowed");

    Target t;
    t.scheme = scheme;
    for (const auto& [key, value] : uri.getQueryParameters()) {
        unsigned seconds = 0;
        if (key != "connect_timeout") badUrl(url, "unknown parameter " + key);
        if (!Poco::NumberParser::tryParseUnsigned(value, seconds))
            badUrl(url, "connect_timeout must be a whole number of seconds");
        t.loginTimeout = seconds;
        t.loginTimeoutGiven = true;
    }

    const Credentials c = credentials(url, uri.getUserInfo());
    if (c.hasPassword) t.secrets = {c.password, c.rawPassword};
    const std::string host = uri.getHost();
    const std::string port = uri.getSpecifiedPort() ? std::to_string(uri.getSpecifiedPort()) : std::string();
    std::string db = uri.getPath();
    if (!db.empty() && db.front() == '/') db.erase(0, 1);

    std::string& cs = t.connectionString;
    if (scheme == "postgresql") {
        t.connectorKey = Poco::Data::PostgreSQL::Connector::KEY;
        t.dialect = "postgresql";
        // Keywords are joined by single spaces: the connector splits there.
        auto add = [&](const char* key, const std::string& value, const char* what) {
            if (!cs.empty()) cs += ' ';
            cs += key;
            cs += '=';
            cs += libpqValue(url, value, what);
        };
        if (!host.empty()) add("host", host, "host");
        if (!port.empty()) add("port", port, "port");
        if (!c.user.empty()) add("user", c.user, "user name");
        if (c.hasPassword) {
            add("password", c.password, "password");
            std::string escaped = libpqValue(url, c.password, "password");
            t.secrets.push_back(escaped.substr(1, escaped.size() - 2));
        }
        if (!db.empty()) add("dbname", db, "database name");
        // The pool cannot pass a login timeout, the connection string can.
        if (t.loginTimeoutGiven) add("connect_timeout", std::to_string(t.loginTimeout), "timeout");
    } else {
        t.connectorKey = Poco::Data::MySQL::Connector::KEY;
        t.dialect = "mysql";
        auto add = [&](const char* key, const std::string& value, const char* what) {
            cs += key;
            cs += '=';
            cs += mysqlValue(url, value, what);
            cs += ';';
        };
        if (!host.empty()) add("host", host, "host");
        if (!port.empty()) add("port", port, "port");
        if (!db.empty()) add("db", db, "database name");
        add("user", c.user, "user name");
        if (c.hasPassword) add("password", c.password, "password");
    }
    return t;
}

}  // namespace

std::optional<Target> parseTarget(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string scheme = Poco::toLower(url.substr(0, colon));
    if (scheme != "sqlite" && scheme != "postgresql" && scheme != "mysql" && scheme != "odbc") return std::nullopt;

    if (scheme == "sqlite") {
        Target t;
        t.scheme = scheme;
        t.connectorKey = Poco::Data::SQLite::Connector::KEY;
        t.dialect = "sqlite";
        t.connectionString = url.substr(colon + 1);  // a path, or :memory:
        if (t.connectionString.empty()) badUrl(url, "no database file after sqlite:");
        return t;
    }
    if (url.compare(colon, 3, "://") != 0) badUrl(url, "expected " + scheme + "://");
    if (scheme == "odbc") return odbcTarget(url, url.substr(colon + 3));
    return serverTarget(url, scheme);
}

}  // namespace veltsql::detail

namespace veltsql {

bool ParseURI(const std::string& url, std::string& connector, std::string& connectionString, std::string& dialect) {
    std::optional<detail::Target> t;
    try {
        t = detail::parseTarget(url);
    } catch (const Poco::Exception&) {
        return false;
    }
    if (!t) return false;
    connector = t->scheme;
    connectionString = t->connectionString;
    dialect = t->dialect;
    return true;
}

}  // namespace veltsql
