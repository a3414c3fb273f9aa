/*
 * Returns the text said once when it is the same text twice joined by ": ", and unchanged
 * otherwise.
 */
#include "connector/sqlite/sqlite.h"

namespace dbi {

std::string SqliteErrorSaidOnce(const std::string& text) {
    if (text.size() < 4 || (text.size() - 2) % 2 != 0) return text;
    // For example, "ab: ab" has size 6 and half 2, with ": " at 2 and "ab" at 4, giving "ab".
    const std::size_t half = (text.size() - 2) / 2;
    if (text.compare(half, 2, ": ") != 0 || text.compare(0, half, text, half + 2, half) != 0) return text;
    return text.substr(0, half);
}

}  // namespace dbi
