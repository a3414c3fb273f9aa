/*
 * Builds row keys from column names in three steps: character-set conversion, ASCII case folding,
 * then de-duplication. ColumnKeys chains the other two functions for each name in order, and the
 * folded name is what gets checked for repeats.
 */
#include "result/column_names.h"

#include <unordered_map>

#include <fmt/format.h>

#include "plugin/charset.h"

namespace dbi {

std::string ConvertColumnName(const std::string& name, const ResultSettings& settings) {
    if (!settings.toCharset.empty()) return convert_charset(name, settings.toCharset, settings.fromCharset);
    // With no target set, names are always converted from UTF-8 to GBK; the source setting is
    // ignored then.
    return convert_charset(name, "GBK", "UTF-8");
}

std::string FoldColumnName(std::string name, int caseMode) {
    // The classic locale maps only the ASCII letters; other bytes (parts of
    // multi-byte characters) stay as they are.
    if (caseMode == ResultSettings::Upper) {
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    } else if (caseMode == ResultSettings::Lower) {
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

std::vector<std::string> ColumnKeys(const std::vector<std::string>& names, const ResultSettings& settings) {
    std::vector<std::string> keys;
    keys.reserve(names.size());
    std::unordered_map<std::string, int> seen;
    for (const std::string& raw : names) {
        std::string name = FoldColumnName(ConvertColumnName(raw, settings), settings.caseMode);
        // seen holds, per folded name, the next suffix to hand out; it starts at 1 on first sight.
        auto [it, fresh] = seen.emplace(name, 1);
        if (fresh) {
            keys.push_back(std::move(name));
        } else {
            // Generated keys are not added to seen, so no later check sees them.
            keys.push_back(fmt::format("{}_{}", name, it->second));
            ++it->second;
        }
    }
    return keys;
}

}  // namespace dbi
