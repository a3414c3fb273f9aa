// The options of one copy, as the script gave them, and how names compare.
#pragma once

#include <set>
#include <string>

#include <strings.h>

namespace dbi {

// Column names compare ignoring case, as the databases resolve them.
struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

struct CopyContext {
    bool merge = false;         // @merge(1): update the row whose key is taken
    bool create_table = false;  // @create_table(1): create a missing target from the data
    std::set<std::string, NameLess> date_columns;  // @date("c", ...): real values are dates
};

}  // namespace dbi
