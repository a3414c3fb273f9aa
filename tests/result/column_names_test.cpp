/*
 * Checks ColumnKeys, which turns a result's column names into table keys. Each name is converted
 * between character sets, folded to upper case in mode 1 or to lower case in mode 2, and made
 * unique by appending _1, _2 and so on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "result/column_names.h"

namespace dbi {
namespace {

ResultSettings with(int caseMode, std::string from = "", std::string to = "") {
    ResultSettings s;
    s.caseMode = caseMode;
    s.fromCharset = std::move(from);
    s.toCharset = std::move(to);
    return s;
}

TEST(ColumnKeys, ConvertFoldAndMakeUnique) {
    const std::string mingUtf8 = "\xE5\x90\x8D\xE5\xAD\x97";  // 名字
    const std::string mingGbk = "\xC3\xFB\xD7\xD6";
    struct Case {
        const char* what;
        std::vector<std::string> names;
        ResultSettings settings;
        std::vector<std::string> keys;
    };
    // The uniqueness check compares names after folding and looks only at earlier names, so a real
    // x_1 may repeat a generated one. With no sets given, names go from UTF-8 to GBK, an unknown
    // set leaves them as they are, and characters the target set lacks are dropped.
    const Case cases[] = {
        {"unchanged", {"id", "Name"}, with(0), {"id", "Name"}},
        {"duplicates numbered from 1", {"ID", "ID", "ID"}, with(0), {"ID", "ID_1", "ID_2"}},
        {"found after folding", {"a", "A", "a"}, with(1), {"A", "A_1", "A_2"}},
        {"upper", {"Id", "ID"}, with(1), {"ID", "ID_1"}},
        {"lower", {"ID", "id"}, with(2), {"id", "id_1"}},
        {"generated names are not reserved", {"x", "x", "x_1"}, with(0), {"x", "x_1", "x_1"}},
        {"UTF-8 to GBK by default", {mingUtf8}, with(0), {mingGbk}},
        {"folding leaves multi-byte text alone", {mingUtf8 + "a"}, with(1), {mingGbk + "A"}},
        {"target set given", {mingUtf8}, with(0, "UTF-8", "UTF-8"), {mingUtf8}},
        {"explicit GBK", {mingUtf8}, with(0, "UTF-8", "GBK"), {mingGbk}},
        {"what the target lacks is skipped", {"a\xF0\x9F\x98\x80" "b"}, with(0), {"ab"}},
        {"an unknown set leaves the name", {mingUtf8}, with(0, "UTF-8", "NO-SUCH-SET"), {mingUtf8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ColumnKeys(c.names, c.settings), c.keys);
    }
}

}  // namespace
}  // namespace dbi
