/*
 * Inspects and rewrites SQL text around PostgreSQL's `$n` parameter markers. split cuts the text
 * into contiguous spans following PostgreSQL's lexical rules. As a result, `$1` inside a constant,
 * quoted name, dollar-quoted body, comment or name is not taken for a marker.
 * DeclarePostgresParameterTypes, PostgresMarkerCount and HidePostgresFalseMarkers each walk those
 * spans. The hiding rewrite keeps each constant, name and body equal in value while leaving no `$`
 * followed by a digit anywhere except in real markers. ReleasePostgresPendingRows frees a
 * statement's executed result through the gate.
 */
#include "connector/postgresql/postgresql.h"
#include <Poco/Data/PostgreSQL/PostgreSQLStatementImpl.h>
#include "connector/gate/poco_gate.h"

#include <charconv>
#include <set>
#include <vector>

namespace dbi {
namespace {

// The pieces of a statement that matter for markers, in PostgreSQL's
// lexical rules (standard_conforming_strings on, its default since 9.1).
enum class Piece { Other, Marker, Constant, EscapeConstant, QuotedName, Name, DollarBody, Comment };

// begin and end are byte offsets into the text, end exclusive; the spans split returns follow one
// another with no gaps and cover the whole text.
struct Span {
    Piece piece;
    std::size_t begin;
    std::size_t end;
    std::size_t bodyBegin = 0;  // DollarBody: the body between the tags
    std::size_t bodyEnd = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Bytes of 0x80 and up count as letters, so a UTF-8 name stays one Name span.
bool starts_name(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
// A `$` continues a name, so `a$1` is one Name rather than a name followed by a marker.
bool continues_name(char c) { return starts_name(c) || is_digit(c) || c == '$'; }

// The end of a quoted run starting after its opening quote; a doubled quote
// stays inside, and so does a backslash-escaped one when escapes apply.
std::size_t quoted_end(std::string_view s, std::size_t i, char quote, bool backslashEscapes) {
    while (i < s.size()) {
        // A backslash always takes the next character with it, so in E'it\'s' the escaped quote
        // does not end the constant.
        if (backslashEscapes && s[i] == '\\' && i + 1 < s.size()) {
            i += 2;
        } else if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                i += 2;
            } else {
                return i + 1;
            }
        } else {
            ++i;
        }
    }
    // An unterminated quote runs to the end of the text.
    return s.size();
}

// "$tag$" or "$$" at i: the tag's length, 0 when there is none.
std::size_t dollar_tag(std::string_view s, std::size_t i) {
    std::size_t j = i + 1;
    if (j < s.size() && s[j] == '$') return 2;
    if (j >= s.size() || !starts_name(s[j])) return 0;
    while (j < s.size() && (starts_name(s[j]) || is_digit(s[j]))) ++j;
    // Example: `$ab$x` at 0 stops j at 3, the closing `$`, and returns 4.
    return j < s.size() && s[j] == '$' ? j + 1 - i : 0;
}

std::size_t block_comment_end(std::string_view s, std::size_t i) {
    int depth = 1;  // PostgreSQL's block comments nest
    i += 2;
    while (i < s.size() && depth > 0) {
        if (s.compare(i, 2, "/*") == 0) {
            ++depth;
            i += 2;
        } else if (s.compare(i, 2, "*/") == 0) {
            --depth;
            i += 2;
        } else {
            ++i;
        }
    }
    // An unclosed comment ends at the end of the text.
    return i;
}

// The order of the tests matters: a `$` followed by a digit is taken as a marker before any dollar
// tag is tried. Comment openers are also tested before the Other case.
std::vector<Span> split(std::string_view s) {
    std::vector<Span> spans;
    std::size_t i = 0;
    auto add = [&](Piece piece, std::size_t begin, std::size_t end) { spans.push_back({piece, begin, end}); };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\'') {
            const std::size_t end = quoted_end(s, i + 1, '\'', false);
            add(Piece::Constant, i, end);
            i = end;
        } else if (c == '"') {
            const std::size_t end = quoted_end(s, i + 1, '"', false);
            add(Piece::QuotedName, i, end);
            i = end;
        } else if (s.compare(i, 2, "--") == 0) {
            std::size_t end = s.find('\n', i);
            end = end == std::string_view::npos ? s.size() : end;
            add(Piece::Comment, i, end);
            i = end;
        } else if (s.compare(i, 2, "/*") == 0) {
            const std::size_t end = block_comment_end(s, i);
            add(Piece::Comment, i, end);
            i = end;
        } else if (c == '$' && i + 1 < s.size() && is_digit(s[i + 1])) {
            std::size_t end = i + 1;
            while (end < s.size() && is_digit(s[end])) ++end;
            add(Piece::Marker, i, end);
            i = end;
        } else if (c == '$' && dollar_tag(s, i) > 0) {
            const std::size_t tag = dollar_tag(s, i);
            // The closing tag is searched for only after the opening one; when it is missing, the
            // body runs to the end of the text.
            const std::size_t close = s.find(s.substr(i, tag), i + tag);
            const std::size_t bodyEnd = close == std::string_view::npos ? s.size() : close;
            const std::size_t end = close == std::string_view::npos ? s.size() : close + tag;
            spans.push_back({Piece::DollarBody, i, end, i + tag, bodyEnd});
            i = end;
        } else if (starts_name(c)) {
            std::size_t end = i + 1;
            while (end < s.size() && continues_name(s[end])) ++end;
            const std::string_view word = s.substr(i, end - i);
            // Only a lone E or e directly followed by a quote starts an escape constant; `name'x'`
            // stays a Name followed by a Constant.
            if ((word == "E" || word == "e") && end < s.size() && s[end] == '\'') {
                const std::size_t close = quoted_end(s, end + 1, '\'', true);
                add(Piece::EscapeConstant, i, close);
                i = close;
            } else {
                // U&'..', N'..', B'..' and X'..' continue as plain constants
                // and U&".." as a quoted name: the prefix is text of its own.
                add(Piece::Name, i, end);
                i = end;
            }
        } else {
            std::size_t end = i + 1;
            // Other stops at any character that could open another piece, so the next loop pass
            // classifies it; a lone `-` or `/` then becomes a one-character Other.
            while (end < s.size() && !starts_name(s[end]) && s[end] != '\'' && s[end] != '"' && s[end] != '$' &&
                   s[end] != '-' && s[end] != '/')
                ++end;
            add(Piece::Other, i, end);
            i = end;
        }
    }
    return spans;
}

// A span with no `$` followed by a digit is copied unchanged by the caller.
bool has_false_marker(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '$' && is_digit(text[i + 1])) return true;
    return false;
}

// A constant's content with the constant continued after each "$" that a
// digit follows; the continuation keeps the constant's kind.
void append_split_constant(std::string& out, std::string_view text) {
    // The inserted `'\n'` closes the constant and opens another; PostgreSQL joins string constants
    // separated by whitespace holding a newline. Example: 'a$1' becomes 'a$' and '1' on the next
    // line.
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '$' && i + 1 < text.size() && is_digit(text[i + 1])) out += "'\n'";
    }
}

// `\0024` is the Unicode escape for `$` inside U&"..", and a backslash is doubled because it is
// that form's escape character. Example: a$1 becomes U&"a\00241".
void append_unicode_name(std::string& out, std::string_view name) {
    out += "U&\"";
    for (char c : name) {
        if (c == '$') {
            out += "\\0024";
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    out += '"';
}

// Unquoted names fold to lower case, so a name must be folded before quoting keeps its case; only
// ASCII letters are folded here.
std::string lower_ascii(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

}  // namespace

// Each unsigned type maps to the next wider signed type so its whole range fits. A null return
// leaves the marker undeclared.
const char* PostgresTypeName(Poco::Data::MetaColumn::ColumnDataType type) {
    using Type = Poco::Data::MetaColumn::ColumnDataType;
    switch (type) {
    case Type::FDT_BOOL: return "bool";
    case Type::FDT_INT8:
    case Type::FDT_UINT8:
    case Type::FDT_INT16: return "int2";
    case Type::FDT_UINT16:
    case Type::FDT_INT32: return "int4";
    case Type::FDT_UINT32:
    case Type::FDT_INT64: return "int8";
    case Type::FDT_UINT64: return "numeric";  // past int8's range
    case Type::FDT_FLOAT: return "float4";
    case Type::FDT_DOUBLE: return "float8";
    case Type::FDT_BLOB: return "bytea";
    case Type::FDT_DATE: return "date";
    case Type::FDT_TIME: return "time";
    case Type::FDT_TIMESTAMP: return "timestamp";
    default: return nullptr;
    }
}

std::string DeclarePostgresParameterTypes(std::string_view sql, const ParameterTypes& types) {
    std::string out;
    out.reserve(sql.size() + 16 * types.size());
    for (const Span& span : split(sql)) {
        const std::string_view text = sql.substr(span.begin, span.end - span.begin);
        std::size_t number = 0;
        // Parses the digits after the `$`; for spans that are not markers the result is never
        // used. Example: `$2`, with the second type FDT_INT32, becomes `($2::int4)`.
        const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), number);
        const char* type = span.piece == Piece::Marker && error == std::errc() && number >= 1 &&
                                   number <= types.size()
                               ? PostgresTypeName(types[number - 1])
                               : nullptr;
        if (type == nullptr) {
            out += text;
            continue;
        }
        // In parentheses, so the marker stays one operand wherever it stands
        // (FETCH FIRST takes `($1::int8)` but not `$1::int8`).
        out += '(';
        out += text;
        out += "::";
        out += type;
        out += ')';
    }
    return out;
}

// Markers are counted once each by their text: `$1 + $1` gives 1, while `$1` and `$01` count as
// two.
std::size_t PostgresMarkerCount(std::string_view sql) {
    std::set<std::string_view> markers;
    for (const Span& span : split(sql))
        if (span.piece == Piece::Marker) markers.insert(sql.substr(span.begin, span.end - span.begin));
    return markers.size();
}

std::string HidePostgresFalseMarkers(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    for (const Span& span : split(sql)) {
        const std::string_view text = sql.substr(span.begin, span.end - span.begin);
        if (span.piece == Piece::Marker || span.piece == Piece::Other || !has_false_marker(text)) {
            out += text;
            continue;
        }
        switch (span.piece) {
        case Piece::Constant:
        case Piece::EscapeConstant:
            append_split_constant(out, text);
            break;
        // A dollar-quoted body has no escapes, so it is rewritten as an E'' constant with each
        // backslash and quote doubled. Example: $$a$1$$ becomes E'a$' and '1' on the next line.
        case Piece::DollarBody: {
            std::string escaped;
            for (char c : sql.substr(span.bodyBegin, span.bodyEnd - span.bodyBegin)) {
                if (c == '\\' || c == '\'') escaped += c;
                escaped += c;
            }
            out += "E'";
            append_split_constant(out, escaped);
            out += '\'';
            break;
        }
        case Piece::QuotedName: {
            // The name between the quotes, with doubled quotes made single.
            std::string name;
            // Skips the outer quotes; on a doubled quote, i steps over the second one.
            for (std::size_t i = 1; i + 1 < text.size(); ++i) {
                name += text[i];
                if (text[i] == '"') ++i;
            }
            // Inside U&"..", a quote is still doubled.
            std::string requoted;
            for (char c : name) {
                if (c == '"') requoted += '"';
                requoted += c;
            }
            // The U& prefix sits in the spans before this one and is already in the output, so
            // only the quoted part is written here.
            const bool unicodeAlready = span.begin >= 2 && (sql[span.begin - 2] == 'U' || sql[span.begin - 2] == 'u') &&
                                        sql[span.begin - 1] == '&';
            if (unicodeAlready) {
                // Its escapes stand: only the `$` is written as one more.
                out += '"';
                for (char c : requoted) out += c == '$' ? std::string("\\0024") : std::string(1, c);
                out += '"';
            } else {
                append_unicode_name(out, requoted);
            }
            break;
        }
        case Piece::Name:
            // Example: Col$1 becomes U&"col\00241", the lower-case name it stood for.
            append_unicode_name(out, lower_ascii(text));
            break;
        case Piece::Comment:
            for (std::size_t i = 0; i < text.size(); ++i) {
                out += text[i];
                // Example: `-- $1` becomes `-- $ 1`.
                if (text[i] == '$' && i + 1 < text.size() && is_digit(text[i + 1])) out += ' ';
            }
            break;
        default:
            out += text;
            break;
        }
    }
    return out;
}

void ReleasePostgresPendingRows(Poco::Data::StatementImpl& impl) {
    // Only a PostgreSQL implementation holding a result is touched. Its result is cleared through
    // libpq, and the gate is then told it has been freed.
    auto* pg = dynamic_cast<Poco::Data::PostgreSQL::PostgreSQLStatementImpl*>(&impl);
    if (pg == nullptr) return;
    if (const pg_result* result = gate::PostgresExecutionOf(*pg).result) {
        PQclear(const_cast<pg_result*>(result));
        gate::ForgetFreedPostgresResult(impl);
    }
}

}  // namespace dbi
