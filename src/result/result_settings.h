// How a result is handed to the script: the settings the caller passes to
// RecordSetToTable.  For dbi_exec and its variants they come from the
// statement's binder (@upper, @null, @unicode, @encoding); direct execution
// uses the zero values (ResultSettings::direct()).
#pragma once

#include <string>

namespace dbi {

struct ResultSettings {
    enum CaseMode : int { Unchanged = 0, Upper = 1, Lower = 2 };

    int caseMode = Unchanged;   // column names
    bool nullAsNil = true;      // false: a NULL becomes the zero value of its column type
    bool wide = false;          // text columns as wide strings
    std::string fromCharset;    // empty: none
    std::string toCharset;      // empty: none

    // Case unchanged, NULL as zero values, narrow strings, no character sets.
    static ResultSettings direct() {
        ResultSettings s;
        s.nullAsNil = false;
        return s;
    }
};

}  // namespace dbi
