// Parameter markers in SQL text: `?` and `:name`, found only where the
// database would read them as code.
//
// Quoted literals (with doubled quotes; PostgreSQL E'..' and MySQL
// backslash escapes), quoted identifiers ("..", `..`, [..] as the backend
// quotes them), `--` and `/* */` comments (MySQL's `#` too; PostgreSQL's
// nest) and PostgreSQL dollar-quoted bodies are copied as they are: a `?`
// or `:name` inside them is text, and rewriting it would change what the
// statement stores or compares.
//
// A `:name` is a colon not preceded by a colon, a word character or a
// backslash (so `x::int`, `a:b` and `\:name` are not parameters), then
// optional white space, then word characters not followed by a colon.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "connector/connector.h"

namespace dbi {

// The `:name` parameters in order of appearance, duplicates kept; each name
// as written (without the colon and white space).
std::vector<std::string> ScanNamedParams(std::string_view sql, SqlLexing lexing);

// One parameter marker of a text: a `?` (no name) or a `:name`.
struct ParamMarker {
    std::string name;  // as written; empty for `?`
    bool named() const { return !name.empty(); }
    bool operator==(const ParamMarker& other) const { return name == other.name; }
};

// Every `?` and `:name` marker in order of appearance: the order in which
// the rewritten text numbers them.
std::vector<ParamMarker> ScanParamMarkers(std::string_view sql, SqlLexing lexing);

struct MarkerRewrite {
    bool questions = false;  // rewrite `?` (only meaningful with Dollar markers)
    bool named = false;      // rewrite `:name`
    MarkerStyle style = MarkerStyle::Question;
};

// The text with the chosen markers replaced in one pass: with Dollar
// markers `?` and `:name` alike become $1, $2, ... numbered together in
// text order, so a text using both never gives two parameters one number;
// with Question markers `:name` becomes "? ".
std::string RewriteMarkers(std::string_view sql, SqlLexing lexing, MarkerRewrite rewrite);

// The text with the k-th `?` marker written as "(?::<casts[k]>)" where
// casts[k] is given (not null), so the server declares that parameter with
// the type; markers beyond `casts` stay as they are.  In parentheses, the
// marker stays one operand wherever it stands.
std::string CastQuestionMarkers(std::string_view sql, SqlLexing lexing, const std::vector<const char*>& casts);

// True when code follows a `;` that ends a statement: the text holds more
// than one statement.  Comments and literals do not count.
bool HoldsSeveralStatements(std::string_view sql, SqlLexing lexing);

}  // namespace dbi
