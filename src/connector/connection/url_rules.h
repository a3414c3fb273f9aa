// What a connection URL's connector needs before any session of it is
// open, known from the URL alone (its connector name, as the session
// library reads it, letter case ignored).
#pragma once

#include <string>

namespace dbi {

struct UrlRules {
    // Its drivers are not safe to connect from two threads at once:
    // psqlODBC calls setlocale() and the SQLite ODBC driver formats into a
    // static buffer while connecting (ODBC).
    bool connect_one_at_a_time = false;
    // Its messages are UTF-8 and reach the host in its narrow code page
    // (ODBC; Capabilities::messages_in_utf8 once a session is open).
    bool messages_in_utf8 = false;
};

// Nothing applies to a URL the session library cannot read.
UrlRules RulesOfUrl(const std::string& url);

}  // namespace dbi
