// Pieces shared by the files of veltsql; nothing here is exported.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <Poco/Data/Session.h>
#include <Poco/Exception.h>

namespace veltsql::detail {

// What a URL resolves to.
struct Target {
    std::string url;                     // as the caller wrote it
    std::string scheme;                  // sqlite, postgresql, mysql, odbc
    std::string connectorKey;            // the data layer's name for the connector
    std::string connectionString;        // in the connector's own syntax
    std::string maskedConnectionString;  // the same with its password as ***
    std::string dialect;                 // empty for ODBC until the driver has been asked
    std::size_t loginTimeout = Poco::Data::Session::LOGIN_TIMEOUT_DEFAULT;
    bool loginTimeoutGiven = false;
};

// One key=value attribute of an ODBC connection string.
struct OdbcAttribute {
    std::size_t begin = 0, end = 0;  // span in the string, with its ';'
    std::string key, value;          // value without its braces
};

// An ODBC connection string split as the driver manager splits it.
std::vector<OdbcAttribute> splitOdbc(const std::string& s);

// std::nullopt when the scheme is not ours; Poco::Data::DataException when a
// URL of a known scheme cannot be used.  Messages show the URL masked.
std::optional<Target> parseTarget(const std::string& url);

// Registers the four connectors with the data layer, once per process.
void registerConnectors();

// The dialect behind an ODBC session, from the driver's DBMS name; empty when
// the driver does not say.
std::string odbcDialect(Poco::Data::Session& session);

// Opens a data-access session for a target, bounded by its login timeout on
// every connector; errors are thrown with the target's password masked.
Poco::Data::Session openSession(const Target& target);

// The connection string an ODBC driver gets for a target: drivers that do
// not bound their login by SQL_ATTR_LOGIN_TIMEOUT get their own option.
std::string odbcConnectionString(const Target& target);

// text with the target's URL and connection string, wherever they stand in
// it, shown masked, and every other password-looking value masked as well.
// Only the places where a password stands are hidden: the password's text
// elsewhere in a message (a user name, a word) stays as it is.
std::string hideSecrets(const std::string& text, const Target& target);

// Throws a copy of e (same dynamic type, same code) whose message, and that
// of every nested exception, has the target's secrets hidden.
[[noreturn]] void rethrowMasked(const Poco::Exception& e, const Target& target);

template <class F>
auto maskingErrors(const Target& target, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const Poco::Exception& e) {
        rethrowMasked(e, target);
    }
}

}  // namespace veltsql::detail
