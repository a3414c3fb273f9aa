// Connection URLs may carry passwords; nothing the plug-in shows a script
// or prints may carry one in the clear.
#pragma once

#include <string>

namespace dbi {

// The URL or connection string with its passwords replaced by "***".
std::string masked(const std::string& url);
// message with url, and the connection string it turns into, shown masked
// wherever they stand in it.  Only where a password stands is it hidden:
// the same text elsewhere in the message (a user name, a word) stays.
std::string mask_url_in(std::string message, const std::string& url);
// "can't create dbi session for {}" with url masked, and for a URL of an
// unknown scheme what is wrong and what to write instead.
std::string unopenable_url_message(const std::string& url);

}  // namespace dbi
