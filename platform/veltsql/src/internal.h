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
    std::string scheme;            // sqlite, postgresql, mysql, odbc
    std::string connectorKey;      // the data layer's name for the connector
    std::string connectionString;  // in the connector's own syntax
    std::string dialect;           // empty for ODBC until the driver has been asked
    std::size_t loginTimeout = Poco::Data::Session::LOGIN_TIMEOUT_DEFAULT;
    bool loginTimeoutGiven = false;
    std::vector<std::string> secrets;  // texts no error message may show
};

// std::nullopt when the scheme is not ours; Poco::Data::DataException when a
// URL of a known scheme cannot be used.  Messages show the URL masked.
std::optional<Target> parseTarget(const std::string& url);

// Registers the four connectors with the data layer, once per process.
void registerConnectors();

// The dialect behind an ODBC session, from the driver's DBMS name; empty when
// the driver does not say.
std::string odbcDialect(Poco::Data::Session& session);

// MaskSecrets, then every literal occurrence of a known secret replaced too.
std::string hideSecrets(const std::string& text, const std::vector<std::string>& secrets);

// Throws a copy of e (same dynamic type, same code) whose message, and that
// of every nested exception, has the secrets hidden.
[[noreturn]] void rethrowMasked(const Poco::Exception& e, const std::vector<std::string>& secrets);

template <class F>
auto maskingErrors(const std::vector<std::string>& secrets, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const Poco::Exception& e) {
        rethrowMasked(e, secrets);
    }
}

}  // namespace veltsql::detail
