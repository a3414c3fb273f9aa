/*
 * Builds the plain-English text that follows a binder fault, naming what a type annotation expects
 * and what it was given. For an unknown type name, Nearest scores each known type and directive
 * name with EditDistance and offers the closest one as a likely slip. For a value of the wrong
 * kind, TypeOfCode, LiteralWanted and HostWanted describe the type code, and ArgKind and HostKind
 * name the value given. The helpers read only constant tables, so they share no state and need no
 * call order.
 */
#include "bind/fault_words.h"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

namespace dbi {
namespace {

// These names are used only for suggestions; types come before directives, and a tie keeps the
// earlier candidate.
constexpr std::array<std::string_view, 16> kTypeNames = {"i8",   "i16",  "i32",  "i64",     "u8",  "u16",
                                                         "u32",  "u64",  "f32",  "f64",     "str", "wstr",
                                                         "blob", "date", "time", "datetime"};
constexpr std::array<std::string_view, 11> kDirectiveNames = {"limit",    "limitupper", "limitlower", "range",
                                                              "meta",     "upper",      "null",       "unicode",
                                                              "encoding", "result",     "datefield"};

// Levenshtein distance kept in one row of b.size()+1 cells, where row[j] is the cost of turning
// the first i letters of a into the first j of b; "limt" against "limit" gives 1.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value at j-1 before row[j-1] is overwritten, so a substitution
        // reads the old diagonal cell.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known name nearest to `name`, when it is near enough to be a slip:
// one letter off, or two in a name of five letters or more.  The direction
// words are never taken for slips.
std::string_view Nearest(std::string_view name) {
    std::string_view best;
    // Without this check, "in" is one letter from "i8" and would be offered as a slip.
    if (name == "in" || name == "out" || name == "io") return best;
    // Starts above every allowed distance, so the first candidate that is allowed is taken, and
    // only a strictly closer one replaces it.
    std::size_t bestDistance = 3;
    auto consider = [&](std::string_view candidate) {
        const std::size_t d = EditDistance(name, candidate);
        // The allowance depends on the candidate's length: "limt" against "time" is 2 edits, but
        // "time" has four letters and allows only 1, so it is passed over.
        const std::size_t allowed = candidate.size() >= 5 ? 2 : 1;
        if (d <= allowed && d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    };
    for (std::string_view type : kTypeNames) consider(type);
    for (std::string_view directive : kDirectiveNames) consider(directive);
    return best;
}

// What the type of `code` takes as a literal.
std::string LiteralWanted(int code) {
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: return "an integer";
    // Codes 7 and 8 accept no integer literal, so the text sends the author to an annotated
    // variable instead.
    case 7:
    case 8:
        return "a 64-bit integer, which an integer literal is not; hold the value in a variable (local n = 5) "
               "and annotate the variable";
    case 9:
    case 10: return "a real, written with a point (5.0)";
    case 11:
    case 13: return "a string";
    case 12: return "a string or a wide string";
    case 15: return "a host date number (days since 1899-12-30) or a date text such as \"2024-02-29\"";
    case 16: return "a day fraction as a real (0.5 is noon) or a time text such as \"12:30:00\"";
    case 17: return "a host date number as a real or a text such as \"2024-02-29 12:30:00\"";
    // Code 14 and any code outside 1 to 17 end here.
    default: return "a value of its type";
    }
}

// What the type of `code` takes from a variable.
std::string HostWanted(int code) {
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10: return "a number";
    case 8: return "a number or a string of decimal digits";
    case 11:
    case 13: return "a string or a byte string";
    case 12: return "a string or a wide string";
    case 15: return "a host date number or a date text such as \"2024-02-29\"";
    case 16: return "a day fraction or a time text such as \"12:30:00\"";
    case 17: return "a host date number or a text such as \"2024-02-29 12:30:00\"";
    default: return "a value of its type";
    }
}

// Codes pair signed and unsigned widths (1 i8, 2 u8) unlike the order of kTypeNames; a code
// missing from the table, such as 14, gives "?".
std::string TypeOfCode(int code) {
    static const std::array<std::pair<int, std::string_view>, 16> kCodes = {{
        {1, "i8"},
        {2, "u8"},
        {3, "i16"},
        {4, "u16"},
        {5, "i32"},
        {6, "u32"},
        {7, "i64"},
        {8, "u64"},
        {9, "f32"},
        {10, "f64"},
        {11, "str"},
        {12, "wstr"},
        {13, "blob"},
        {15, "date"},
        {16, "time"},
        {17, "datetime"},
    }};
    for (const auto& [c, name] : kCodes)
        if (c == code) return std::string(name);
    return "?";
}

}  // namespace

std::string UnknownTypeWords(std::string_view typeName) {
    std::string words = fmt::format("\"{}\" is no type name", typeName);
    const std::string_view nearest = Nearest(typeName);
    // The suggestion always carries an @, directive names included, as in "did you mean @limit?".
    words += nearest.empty() ? std::string(".") : fmt::format("; did you mean @{}?", nearest);
    words +=
        " The types are i8, i16, i32, i64, u8, u16, u32, u64, f32, f64, str, wstr, blob, date, time and "
        "datetime; in, out and io are written after =>";
    return words;
}

std::string LiteralKindWords(int code, const ArgValue& value) {
    return fmt::format("@{} takes {}; it was given {}", TypeOfCode(code), LiteralWanted(code), ArgKind(value));
}

std::string HostKindWords(int code, const TObject* value) {
    return fmt::format("@{} takes {}; the variable holds {}", TypeOfCode(code), HostWanted(code), HostKind(value));
}

std::string ArgKind(const ArgValue& value) {
    // Cases follow the alternative order of ArgValue; every index past 5 is described as a string.
    switch (value.index()) {
    case 0: return "a boolean";
    case 1: return "an integer";
    case 2: return "a 64-bit integer";
    case 3: return "a real";
    case 4: return HostKind(std::get<HostValuePtr>(value).get());
    case 5: return "a wide string";
    default: return "a string";
    }
}

std::string HostKind(const TObject* value) {
    // A missing variable reads as "nothing", and a kind not listed below is named by its number.
    if (value == nullptr) return "nothing";
    switch (value->type) {
    case ZT_INT: return "an integer";
    case ZT_REAL: return "a real";
    case ZT_STRING:
    case ZT_STROBJ: return "a string";
    case ZT_TABLE: return "a table";
    case ZT_FUNCTION: return "a function";
    case ZT_NIL: return "nil";
    case ZT_BINARY: return "a byte string";
    case ZT_INT64: return "a 64-bit integer";
    case ZT_WSTRING: return "a wide string";
    case ZT_HANDLE: return "a handle";
    default: return fmt::format("a value of host kind {}", static_cast<int>(value->type));
    }
}

}  // namespace dbi
