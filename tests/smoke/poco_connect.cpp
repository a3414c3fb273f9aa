#include "poco_connect.h"

#include <regex>
#include <stdexcept>

#include <Poco/Data/MySQL/Connector.h>
#include <Poco/Data/ODBC/Connector.h>
#include <Poco/Data/PostgreSQL/Connector.h>
#include <Poco/Data/SQLite/Connector.h>
#include <Poco/URI.h>

namespace dbi::test {
namespace {

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

struct ServerUrl {
    std::string user, password, host, port, database;
};

ServerUrl parseServerUrl(const std::string& url) {
    Poco::URI uri(url);
    ServerUrl u;
    const std::string& info = uri.getUserInfo();
    auto colon = info.find(':');
    u.user = info.substr(0, colon);
    if (colon != std::string::npos) u.password = info.substr(colon + 1);
    u.host = uri.getHost();
    u.port = std::to_string(uri.getPort());
    u.database = uri.getPath().empty() ? "" : uri.getPath().substr(1);
    if (u.host.empty() || u.database.empty()) throw std::invalid_argument("no host or database in " + url);
    return u;
}

}  // namespace

PocoTarget PocoTargetFromUrl(const std::string& url) {
    if (startsWith(url, "sqlite:")) return {Poco::Data::SQLite::Connector::KEY, url.substr(7)};
    if (startsWith(url, "odbc://")) return {Poco::Data::ODBC::Connector::KEY, url.substr(7)};
    if (startsWith(url, "postgresql://")) {
        auto u = parseServerUrl(url);
        return {Poco::Data::PostgreSQL::Connector::KEY, "host=" + u.host + " port=" + u.port + " dbname=" +
                                                            u.database + " user=" + u.user +
                                                            " password=" + u.password};
    }
    if (startsWith(url, "mysql://")) {
        auto u = parseServerUrl(url);
        return {Poco::Data::MySQL::Connector::KEY, "host=" + u.host + ";port=" + u.port + ";db=" + u.database +
                                                       ";user=" + u.user + ";password=" + u.password};
    }
    throw std::invalid_argument("not a test backend URL: " + url);
}

namespace {

// Group 2 is the password: scheme://user:password@ (ending at the last '@'),
// or PWD=... up to the next ';'.
const std::regex& passwordPattern(const std::string& url) {
    static const std::regex odbc("(PWD=)([^;]*)()");
    static const std::regex server(R"((^[a-z]+://[^:/@]*:)([^/]*)(@))");
    return startsWith(url, "odbc://") ? odbc : server;
}

}  // namespace

std::string WithPassword(const std::string& url, const std::string& password) {
    return std::regex_replace(url, passwordPattern(url), "$1" + password + "$3");
}

std::string PasswordOf(const std::string& url) {
    std::smatch m;
    return std::regex_search(url, m, passwordPattern(url)) ? m[2].str() : "";
}

void RegisterPocoConnectors() {
    Poco::Data::SQLite::Connector::registerConnector();
    Poco::Data::PostgreSQL::Connector::registerConnector();
    Poco::Data::MySQL::Connector::registerConnector();
    Poco::Data::ODBC::Connector::registerConnector();
}

}  // namespace dbi::test
