#include "session/secrets.h"

#include <locale>

#include <boost/algorithm/string/predicate.hpp>
#include <veltsql/veltsql.h>

namespace dbi {
namespace {

void replace_all(std::string& text, const std::string& clear, const std::string& shown) {
    if (clear.empty() || clear == shown) return;
    for (std::size_t at = text.find(clear); at != std::string::npos; at = text.find(clear, at + shown.size()))
        text.replace(at, clear.size(), shown);
}

}  // namespace

std::string masked(const std::string& url) { return veltsql::MaskSecrets(url); }

std::string mask_url_in(std::string message, const std::string& url) {
    replace_all(message, url, masked(url));
    std::string connector, connection, dialect;
    if (veltsql::ParseURI(url, connector, connection, dialect)) replace_all(message, connection, masked(connection));
    return message;
}

bool is_odbc_url(const std::string& url) {
    std::string connector, connection, dialect;
    return veltsql::ParseURI(url, connector, connection, dialect) &&
           boost::algorithm::iequals(connector, "odbc", std::locale());
}

}  // namespace dbi
