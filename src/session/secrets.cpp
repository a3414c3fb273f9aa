/*
 * Thin wrappers over veltsql's masking, plus the open-failure message: the masked URL, followed by
 * ": " and veltsql's scheme advice when it returns any.
 */
#include "session/secrets.h"

#include <fmt/format.h>
#include <veltsql/veltsql.h>

namespace dbi {

std::string masked(const std::string& url) { return veltsql::MaskSecrets(url); }

std::string mask_url_in(std::string message, const std::string& url) { return veltsql::MaskSecretsIn(message, url); }

std::string unopenable_url_message(const std::string& url) {
    std::string message = fmt::format("can't create dbi session for {}", masked(url));
    const std::string advice = veltsql::UnknownSchemeAdvice(url);
    if (!advice.empty()) message += ": " + advice;
    return message;
}

}  // namespace dbi
