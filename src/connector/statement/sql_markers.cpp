/*
 * Scans SQL text for parameter markers, skipping what a backend reads as quoted text or comment.
 * SqlWalker::skip_from recognises each such run for the chosen lexing, and walk drives it. Skipped
 * runs go unchanged to a copy callback; every other byte goes to a visit callback that says how
 * many bytes it consumed. The public functions are visit/copy pairs over walk: listing ? and :name
 * markers, rewriting them as ? or $n, wrapping ? markers in casts, and telling whether code
 * follows a semicolon.
 */
#include "connector/statement/sql_markers.h"

#include <fmt/format.h>

namespace dbi {
namespace {

// Only ASCII letters, digits and underscore count; bytes of UTF-8 text never do.
bool is_word(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Walks a text and reports each stretch of code, skipping what the backend
// reads as literal text or comment.
class SqlWalker {
public:
    SqlWalker(std::string_view sql, SqlLexing lexing) : sql_(sql), lexing_(lexing) {}

    // The end of the quoted or commented run starting at `at`, or `at` when
    // none starts there.
    std::size_t skip_from(std::size_t at) const {
        const char c = sql_[at];
        const bool pg = lexing_ == SqlLexing::PostgreSQL;
        const bool my = lexing_ == SqlLexing::MySQL;
        if (c == '\'') {
            // MySQL always takes backslash escapes in single quotes; PostgreSQL only in E'...',
            // where the E is not the end of a longer word, so SOME'...' has none.
            const bool escapes = my || (pg && at > 0 && (sql_[at - 1] == 'E' || sql_[at - 1] == 'e') &&
                                        (at < 2 || !is_word(sql_[at - 2])));
            return quoted(at, '\'', escapes);
        }
        // A double-quoted run takes backslash escapes only under MySQL lexing.
        if (c == '"') return quoted(at, '"', my);
        if (c == '`' && (my || lexing_ == SqlLexing::SQLite)) return quoted(at, '`', false);
        if (c == '[' && lexing_ == SqlLexing::SQLite) return until(at + 1, "]");
        // Under MySQL, -- opens a comment only before whitespace or the end of text, so a--1 stays
        // code; the comment runs through its newline.
        if (c == '-' && next(at) == '-' && (!my || at + 2 >= sql_.size() || is_space(sql_[at + 2])))
            return until(at + 2, "\n");
        if (c == '#' && my) return until(at + 1, "\n");
        if (c == '/' && next(at) == '*') {
            if (my && at + 2 < sql_.size() && sql_[at + 2] == '!') return at;  // executed by MySQL
            return block_comment(at, pg);
        }
        if (c == '$' && pg) return dollar_quoted(at);
        return at;
    }

private:
    // Yields '\0' past the end, so callers need no bounds test before comparing.
    char next(std::size_t at) const { return at + 1 < sql_.size() ? sql_[at + 1] : '\0'; }

    // Past the closing quote; a doubled quote stays inside.
    std::size_t quoted(std::size_t at, char quote, bool escapes) const {
        std::size_t i = at + 1;
        while (i < sql_.size()) {
            if (escapes && sql_[i] == '\\') {
                // The escaped byte is stepped over, so \' does not close the string.
                i += 2;
                continue;
            }
            if (sql_[i] == quote) {
                if (next(i) == quote) {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        // An unclosed quote runs to the end of the text.
        return sql_.size();
    }

    std::size_t until(std::size_t from, std::string_view end) const {
        const std::size_t found = sql_.find(end, from);
        // With no closing mark the run takes the rest of the text.
        return found == std::string_view::npos ? sql_.size() : found + end.size();
    }

    std::size_t block_comment(std::size_t at, bool nested) const {
        std::size_t depth = 1, i = at + 2;
        while (i < sql_.size() && depth > 0) {
            if (sql_[i] == '*' && next(i) == '/') {
                --depth;
                i += 2;
            } else if (nested && sql_[i] == '/' && next(i) == '*') {
                ++depth;
                i += 2;
            } else {
                ++i;
            }
        }
        return i;
    }

    // $tag$ ... $tag$, where the tag is empty or an identifier not starting
    // with a digit ($1 is a parameter); a $ inside an identifier is a letter.
    std::size_t dollar_quoted(std::size_t at) const {
        if (at > 0 && is_word(sql_[at - 1])) return at;
        std::size_t i = at + 1;
        if (i < sql_.size() && sql_[i] >= '0' && sql_[i] <= '9') return at;
        while (i < sql_.size() && is_word(sql_[i])) ++i;
        // For $fn$ body $fn$ the tag is "$fn$" and the run ends after its next occurrence; a $
        // whose word characters are not closed by another $ stays code.
        if (i >= sql_.size() || sql_[i] != '$') return at;
        const std::string_view tag = sql_.substr(at, i + 1 - at);
        return until(i + 1, tag);
    }

    std::string_view sql_;
    SqlLexing lexing_;
};

struct NamedAt {
    std::size_t end = 0;  // past the name; 0 when there is no parameter
    std::string_view name;
};

NamedAt named_param_at(std::string_view sql, std::size_t at) {
    // A colon after another colon, a backslash or a word character is no marker, so a::int and
    // x\:y stay code.
    if (at > 0 && (sql[at - 1] == ':' || sql[at - 1] == '\\' || is_word(sql[at - 1]))) return {};
    std::size_t i = at + 1;
    while (i < sql.size() && is_space(sql[i])) ++i;
    const std::size_t start = i;
    while (i < sql.size() && is_word(sql[i])) ++i;
    // A name directly followed by a colon is refused, so :x: is not a marker.
    if (i == start || (i < sql.size() && sql[i] == ':')) return {};
    return {i, sql.substr(start, i - start)};
}

// Calls visit(at) for every byte of code, in order; visit returns how many
// bytes it consumed (at least 1).  Skipped runs go to copy().
template <class Visit, class Copy>
void walk(std::string_view sql, SqlLexing lexing, Visit&& visit, Copy&& copy) {
    const SqlWalker walker(sql, lexing);
    std::size_t i = 0;
    while (i < sql.size()) {
        // Runs are tried first at every position, so a ? or : inside a literal or comment never
        // reaches visit.
        const std::size_t skipped = walker.skip_from(i);
        if (skipped > i) {
            copy(sql.substr(i, skipped - i));
            i = skipped;
            continue;
        }
        // visit must return at least 1, or the loop never advances.
        i += visit(i);
    }
}

}  // namespace

std::vector<ParamMarker> ScanParamMarkers(std::string_view sql, SqlLexing lexing) {
    std::vector<ParamMarker> markers;
    walk(
        sql, lexing,
        [&](std::size_t at) -> std::size_t {
            if (sql[at] == '?') {
                markers.emplace_back();
                return 1;
            }
            if (sql[at] != ':') return 1;
            const NamedAt p = named_param_at(sql, at);
            if (p.end == 0) return 1;
            markers.push_back(ParamMarker{std::string(p.name)});
            // Consumes the colon, any spaces and the name at once.
            return p.end - at;
        },
        [](std::string_view) {});
    return markers;
}

std::vector<std::string> ScanNamedParams(std::string_view sql, SqlLexing lexing) {
    std::vector<std::string> names;
    // Repeats are kept: :a ... :a gives two entries, in order.
    for (ParamMarker& marker : ScanParamMarkers(sql, lexing))
        if (marker.named()) names.push_back(std::move(marker.name));
    return names;
}

std::string RewriteMarkers(std::string_view sql, SqlLexing lexing, MarkerRewrite rewrite) {
    std::string out;
    out.reserve(sql.size() + 16);
    int number = 0;
    auto marker = [&]() -> std::string {
        // Numbers follow order of appearance over both kinds: with both flags set, "a = :x and b =
        // ?" becomes "a = $1 and b = $2".
        if (rewrite.style == MarkerStyle::Dollar) return fmt::format("${}", ++number);
        return "? ";
    };
    walk(
        sql, lexing,
        [&](std::size_t at) -> std::size_t {
            const char c = sql[at];
            // A ? is left as it is unless the Dollar style was asked for.
            if (c == '?' && rewrite.questions && rewrite.style == MarkerStyle::Dollar) {
                out += marker();
                return 1;
            }
            if (c == ':' && rewrite.named) {
                const NamedAt p = named_param_at(sql, at);
                if (p.end != 0) {
                    out += marker();
                    return p.end - at;
                }
            }
            out += c;
            return 1;
        },
        [&](std::string_view run) { out.append(run); });
    return out;
}

std::string CastQuestionMarkers(std::string_view sql, SqlLexing lexing, const std::vector<const char*>& casts) {
    std::string out;
    out.reserve(sql.size() + 16 * casts.size());
    std::size_t index = 0;
    walk(
        sql, lexing,
        [&](std::size_t at) -> std::size_t {
            const char c = sql[at];
            if (c != '?') {
                out += c;
                return 1;
            }
            // Casts go to ? markers in order; a null entry or a marker past the list stays bare.
            // With {"int4", nullptr}, "a=? and b=? and c=?" becomes "a=(?::int4) and b=? and c=?".
            const char* cast = index < casts.size() ? casts[index] : nullptr;
            ++index;
            if (cast == nullptr) {
                out += c;
            } else {
                out += "(?::";
                out += cast;
                out += ')';
            }
            return 1;
        },
        [&](std::string_view run) { out.append(run); });
    return out;
}

bool HoldsSeveralStatements(std::string_view sql, SqlLexing lexing) {
    bool ended = false, more = false;
    walk(
        sql, lexing,
        [&](std::size_t at) -> std::size_t {
            const char c = sql[at];
            // ended stays set after the first semicolon; only non-space code after it sets more,
            // so "select 1;  " and "select 1; -- done" are one statement.
            if (c == ';')
                ended = true;
            else if (ended && !is_space(c))
                more = true;
            return 1;
        },
        [&](std::string_view run) {
            // A literal or identifier after the end starts another statement.
            if (ended && !run.empty() && run[0] != '-' && run[0] != '#' && run[0] != '/') more = true;
        });
    return more;
}

}  // namespace dbi
