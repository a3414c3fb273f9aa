/*
 * Classifies a text as a time, date, date-time or none by moving one position through small
 * matchers. The time form is tried first from the start, then the date form, whose rest must be a
 * blank or T and a time. Field values are never range-checked.
 */
#include "connector/values/date_text_shape.h"

namespace dbi {
namespace {

// Consumes up to `most` digits and succeeds if at least `least` were read; the position moves even
// on failure, which is why shape_of resets it before the date attempt.
bool digits(std::string_view text, std::size_t& pos, std::size_t least, std::size_t most) {
    std::size_t n = 0;
    while (pos < text.size() && n < most && text[pos] >= '0' && text[pos] <= '9') ++pos, ++n;
    return n >= least;
}

bool symbol(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

bool time_part(std::string_view text, std::size_t& pos) {
    if (!(digits(text, pos, 1, 2) && symbol(text, pos, ':') && digits(text, pos, 1, 2) && symbol(text, pos, ':') &&
          digits(text, pos, 1, 2)))
        return false;
    // A dot needs 1 to 9 digits after it; then Z must end the text, or a sign needs two hour
    // digits with optional colon and minutes, as in "10:11:12+05:30".
    if (symbol(text, pos, '.') && !digits(text, pos, 1, 9)) return false;
    if (symbol(text, pos, 'Z')) return pos == text.size();
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        ++pos;
        if (!digits(text, pos, 2, 2)) return false;
        symbol(text, pos, ':');
        digits(text, pos, 0, 2);
    }
    return pos == text.size();
}

}  // namespace

DateTextShape shape_of(std::string_view text) {
    std::size_t pos = 0;
    if (time_part(text, pos)) return DateTextShape::Time;
    pos = 0;
    if (!(digits(text, pos, 4, 4) && symbol(text, pos, '-') && digits(text, pos, 1, 2) && symbol(text, pos, '-') &&
          digits(text, pos, 1, 2)))
        return DateTextShape::None;
    if (pos == text.size()) return DateTextShape::Date;
    if (!(symbol(text, pos, ' ') || symbol(text, pos, 'T'))) return DateTextShape::None;
    return time_part(text, pos) ? DateTextShape::DateTime : DateTextShape::None;
}

bool HasDateTextShape(std::string_view text, bool timeAlone) {
    const DateTextShape shape = shape_of(text);
    return shape == DateTextShape::Date || shape == DateTextShape::DateTime || (timeAlone && shape == DateTextShape::Time);
}

}  // namespace dbi
