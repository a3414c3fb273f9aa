// Opening a session, or finding the URL a pool opens its sessions with,
// with the options the connector adds to a URL that lacks what its driver
// needs (connector/connection/url_amendment.h).
#pragma once

#include <string>

#include "session/registry.h"

namespace dbi {

// Opens a session for url; a session whose connector amends url is opened
// again with the amended URL.
SessionPtr open_session(const std::string& url);

// The URL a pool should open its sessions with: url itself, or url as the
// connector amends it.  Finding that out may take one connection; when it
// fails, url itself.
std::string pool_url(const std::string& url);

}  // namespace dbi
