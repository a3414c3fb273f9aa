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

namespace {

using Poco::Data::DataException;

[[noreturn]] void badUrl(const std::string& url, const std::string& reason) {
    throw DataException("cannot use URL " + MaskSecrets(url) + ": " + reason);
}

bool equalsNoCase(const std::string& a, const std::string& b) { return Poco::icompare(a, b) == 0; }

// --- ODBC ---------------------------------------------------------------

// connect_timeout=N, like dialect=, is ours: the login timeout in seconds.
std::size_t odbcLoginTimeout(const std::string& url, const std::string& value) {
    unsigned seconds = 0;
    if (!Poco::NumberParser::tryParseUnsigned(Poco::trim(value), seconds))
        badUrl(url, "connect_timeout must be a whole number of seconds");
    return seconds;
}

Target odbcTarget(const std::string& url, const std::string& rest) {
    Target t;
    t.url = url;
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
        if (equalsNoCase(a.key, "connect_timeout")) {
            if (!t.loginTimeoutGiven) t.loginTimeout = odbcLoginTimeout(url, a.value);
            t.loginTimeoutGiven = true;
            continue;
        }
        t.connectionString.append(rest, a.begin, a.end - a.begin);
    }
    if (Poco::trim(t.connectionString).empty()) badUrl(url, "no ODBC connection string after odbc://");
    t.maskedConnectionString = MaskSecrets("odbc://" + t.connectionString).substr(7);
    return t;
}

// --- PostgreSQL and MySQL -----------------------------------------------

struct Credentials {
    std::string user, password;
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
        c.password = decoded(url, userInfo.substr(colon + 1));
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
    t.url = url;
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
    const std::string host = uri.getHost();
    const std::string port = uri.getSpecifiedPort() ? std::to_string(uri.getSpecifiedPort()) : std::string();
    std::string db = uri.getPath();
    if (!db.empty() && db.front() == '/') db.erase(0, 1);

    // The masked string is built beside the real one, so that a message
    // quoting the connection string shows it with the password hidden where
    // it stands, however the password reads.
    std::string& cs = t.connectionString;
    std::string& masked = t.maskedConnectionString;
    if (scheme == "postgresql") {
        t.connectorKey = Poco::Data::PostgreSQL::Connector::KEY;
        t.dialect = "postgresql";
        // Keywords are joined by single spaces: the connector splits there.
        auto add = [&](const char* key, const std::string& value, const char* what, bool secret = false) {
            const std::string separator = cs.empty() ? "" : " ";
            const std::string quoted = libpqValue(url, value, what);
            cs += separator + key + '=' + quoted;
            masked += separator + key + '=' + (secret ? "***" : quoted);
        };
        if (!host.empty()) add("host", host, "host");
        if (!port.empty()) add("port", port, "port");
        if (!c.user.empty()) add("user", c.user, "user name");
        if (c.hasPassword) add("password", c.password, "password", true);
        if (!db.empty()) add("dbname", db, "database name");
        // libpq would read the rest from its environment, the connector insists on one keyword.
        if (cs.empty())
            badUrl(url, "names no host, user or database; write postgresql://user:password@host:port/dbname");
        if (t.loginTimeoutGiven) add("connect_timeout", std::to_string(t.loginTimeout), "timeout");
    } else {
        t.connectorKey = Poco::Data::MySQL::Connector::KEY;
        t.dialect = "mysql";
        auto add = [&](const char* key, const std::string& value, const char* what, bool secret = false) {
            const std::string checked = mysqlValue(url, value, what);
            cs += std::string(key) + '=' + checked + ';';
            masked += std::string(key) + '=' + (secret ? "***" : checked) + ';';
        };
        if (c.user.empty()) badUrl(url, "names no user; write mysql://user:password@host:port/dbname");
        if (!host.empty()) add("host", host, "host");
        if (!port.empty()) add("port", port, "port");
        if (!db.empty()) add("db", db, "database name");
        add("user", c.user, "user name");
        if (c.hasPassword) add("password", c.password, "password", true);
        // The connector's default, utf8, is MySQL's three-byte subset of
        // UTF-8: characters beyond it would arrive as '?' and could not be stored.
        add("character-set", "utf8mb4", "character set");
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
        t.url = url;
        t.dialect = "sqlite";
        t.connectionString = url.substr(colon + 1);  // a path, or :memory:
        t.maskedConnectionString = t.connectionString;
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

namespace veltsql {

std::string UnknownSchemeAdvice(const std::string& url) {
    // "sqlite3:/x.db" deserves the same advice as "sqlite3:///x.db"; without
    // "//" only a known alias is taken for a scheme.
    std::size_t sep = url.find("://");
    const bool slashes = sep != std::string::npos;
    if (!slashes) sep = url.find(':');
    if (sep == std::string::npos || sep == 0) return {};
    const std::string scheme = url.substr(0, sep);
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '.' && c != '-') return {};
    const std::string lower = Poco::toLower(scheme);
    if (lower == "sqlite" || lower == "postgresql" || lower == "mysql" || lower == "odbc") return {};

    static const struct {
        const char* alias;
        const char* write;
    } kAliases[] = {
        {"postgres", "postgresql://user:password@host:port/dbname"},
        {"pgsql", "postgresql://user:password@host:port/dbname"},
        {"pg", "postgresql://user:password@host:port/dbname"},
        {"mariadb", "mysql://user:password@host:port/dbname"},
        {"sqlite3", "sqlite:PATH (no //)"},
    };
    const auto alias = std::find_if(std::begin(kAliases), std::end(kAliases),
                                    [&](const auto& a) { return lower == a.alias; });
    if (!slashes && alias == std::end(kAliases)) return {};
    std::string write = "sqlite:PATH, postgresql://user:password@host:port/dbname, "
                        "mysql://user:password@host:port/dbname or odbc://CONNECTION-STRING";
    if (alias != std::end(kAliases)) write = alias->write;
    return "unknown scheme '" + scheme + "', write " + write;
}

}  // namespace veltsql
