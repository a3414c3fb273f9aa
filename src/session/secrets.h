// Connection URLs may carry passwords; nothing the plug-in shows a script
// or prints may carry one in the clear.
#pragma once

#include <string>

namespace dbi {

// The URL or connection string with its passwords replaced by "***".
std::string masked(const std::string& url);
// message with every clear occurrence of url, and of the connection string
// inside it, replaced by its masked form.
std::string mask_url_in(std::string message, const std::string& url);
// true when the session library reads url as an ODBC connection.
bool is_odbc_url(const std::string& url);

}  // namespace dbi
