// The current backend's URL with a wrong password, for the masking tests.
#pragma once

#include <string>

#include "backends.h"

namespace veltsql_test {

// Every form of the wrong password that could leak begins with this.
inline constexpr const char* kWrongPasswordStem = "Wr0ng";

// Empty when the backend has no password to get wrong (SQLite).
inline std::string WrongPasswordUrl(const dbi::test::BackendInfo& b) {
    const std::string& url = b.url;
    if (b.name == "postgresql" || b.name == "mysql") {
        // "Wr0ng@Pass'x": an encoded '@' and a quote the libpq string escapes.
        const std::size_t start = url.find("://") + 3;
        const std::size_t at = url.rfind('@', url.find('/', start));
        const std::size_t colon = url.find(':', start);
        if (at == std::string::npos || colon == std::string::npos || colon > at) return {};
        return url.substr(0, colon + 1) + "Wr0ng%40Pass%27x" + url.substr(at);
    }
    if (b.name == "odbc_postgresql" || b.name == "odbc_mysql") {
        std::string out = "odbc://";
        std::size_t pos = 7;
        while (pos < url.size()) {
            std::size_t end = url.find(';', pos);
            if (end == std::string::npos) end = url.size();
            const std::string part = url.substr(pos, end - pos);
            const std::string key = part.substr(0, part.find('='));
            if (key != "PWD" && key != "pwd" && key != "Password" && !part.empty()) out += part + ";";
            pos = end + 1;
        }
        return out + "PWD={Wr0ng;Pass}";
    }
    return {};
}

}  // namespace veltsql_test
