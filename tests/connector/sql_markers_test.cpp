// Markers in SQL text: found and rewritten only where the database reads
// code, never inside literals, quoted identifiers, comments or
// dollar-quoted bodies.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connector/statement/sql_markers.h"

namespace dbi {
namespace {

// With this flag set, each bare ? in code becomes a numbered $n marker, and each :name does too,
// all counted together in text order, as in "(?, :b, ?, :b)" becoming "($1, $2, $3, $4)".
const MarkerRewrite kDollarAll{true, true, MarkerStyle::Dollar};
// Only ? markers are numbered here; the cases using it hold no :name outside quotes or comments.
const MarkerRewrite kDollarQuestions{true, false, MarkerStyle::Dollar};
// Named markers turn into ? while existing ? markers stay; in the expected texts each :name comes
// out as "? " with a trailing space, so "--:e" ends as "--? ".
const MarkerRewrite kQuestionNamed{false, true, MarkerStyle::Question};

// One rewrite case: the dialect picks which quotes and comments hide markers, and `why` labels any
// failure.
struct RewriteCase {
    const char* why;
    SqlLexing lexing;
    MarkerRewrite rewrite;
    std::string sql, expected;
};

// Each case pairs text to skip (literals, identifiers, comments, dollar bodies) with a marker that
// must still be rewritten, so a lexer that swallows too much also fails.
TEST(RewriteMarkers, OnlyCodeIsRewritten) {
    // MySQL treats "--" as a comment only when a space follows, so "--:e" is code; a colon
    // followed by spaces and then a name (": c") is a marker, while "::", "a[1:2]", ":b:" and ":="
    // are not.
    const std::vector<RewriteCase> cases = {
        {"bare and quoted ?", SqlLexing::PostgreSQL, kDollarQuestions,
         "SELECT '?', ?, \"?\", ?", "SELECT '?', $1, \"?\", $2"},
        {"doubled quote stays inside the literal", SqlLexing::PostgreSQL, kDollarQuestions,
         "SELECT 'it''s ?' , ?", "SELECT 'it''s ?' , $1"},
        {"E'' literal with an escaped quote", SqlLexing::PostgreSQL, kDollarQuestions,
         "SELECT E'a\\' ?', ?", "SELECT E'a\\' ?', $1"},
        {"backslash is plain in a standard PostgreSQL literal", SqlLexing::PostgreSQL, kDollarQuestions,
         "SELECT 'a\\', ?", "SELECT 'a\\', $1"},
        {"line comment", SqlLexing::PostgreSQL, kDollarQuestions, "SELECT ? -- why ?\n, ?",
         "SELECT $1 -- why ?\n, $2"},
        {"nested block comment", SqlLexing::PostgreSQL, kDollarQuestions, "SELECT /* a /* ? */ ? */ ?",
         "SELECT /* a /* ? */ ? */ $1"},
        {"dollar-quoted body", SqlLexing::PostgreSQL, kDollarQuestions,
         "SELECT $$ ? :x $$, $fn$ ? $fn$, ?", "SELECT $$ ? :x $$, $fn$ ? $fn$, $1"},
        {"? and :name numbered together", SqlLexing::PostgreSQL, kDollarAll,
         "INSERT INTO t VALUES (?, :b, ?, :b)", "INSERT INTO t VALUES ($1, $2, $3, $4)"},
        {"casts and slices are not parameters", SqlLexing::PostgreSQL, kDollarAll,
         "SELECT x::int, a[1:2], a[lo:hi], :n", "SELECT x::int, a[1:2], a[lo:hi], $1"},
        {":name inside a literal is text", SqlLexing::PostgreSQL, kDollarAll,
         "SELECT ':a', :a, ':b'", "SELECT ':a', $1, ':b'"},
        {"escaped colon and name followed by a colon", SqlLexing::PostgreSQL, kDollarAll,
         "SELECT \\:a, :b:, : c", "SELECT \\:a, :b:, $1"},
        {"MySQL: named become ? and ? stays", SqlLexing::MySQL, kQuestionNamed,
         "SELECT ?, :a, ':a'", "SELECT ?, ? , ':a'"},
        {"MySQL: backslash escapes in both quotes", SqlLexing::MySQL, kQuestionNamed,
         "SELECT 'a\\' :x', \"b\\\" :y\", :z", "SELECT 'a\\' :x', \"b\\\" :y\", ? "},
        {"MySQL: # and -- comments, backticks", SqlLexing::MySQL, kQuestionNamed,
         "SELECT `:a`, :b # :c\n-- :d\n--:e", "SELECT `:a`, ?  # :c\n-- :d\n--? "},
        {"MySQL: := is no parameter", SqlLexing::MySQL, kQuestionNamed, "SET @v := :w", "SET @v := ? "},
        {"SQLite: bracketed identifiers", SqlLexing::SQLite, kQuestionNamed,
         "SELECT [a:b :c], :d", "SELECT [a:b :c], ? "},
        {"unterminated literal copies the rest", SqlLexing::PostgreSQL, kDollarAll, "SELECT ?, ':a",
         "SELECT $1, ':a"},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(RewriteMarkers(c.sql, c.lexing, c.rewrite), c.expected);
    }
}

// The same lexing rules decide which names count; each occurrence is returned, so ":x" twice gives
// two entries, and empty text gives none.
TEST(ScanNamedParams, NamesInOrderWithDuplicates) {
    struct Case {
        SqlLexing lexing;
        std::string sql;
        std::vector<std::string> names;
    };
    // The second case shows ":  Name" yielding "Name": spaces between the colon and the name are
    // skipped.
    const std::vector<Case> cases = {
        {SqlLexing::PostgreSQL, "a = :x and b = :x", {"x", "x"}},
        {SqlLexing::PostgreSQL, "x::int, a:b, \\:c, :  Name", {"Name"}},
        {SqlLexing::PostgreSQL, "':a' \":b\" -- :c\n/* :d */ $t$ :e $t$ :f", {"f"}},
        {SqlLexing::MySQL, "'it\\'s :a' :b", {"b"}},
        {SqlLexing::Standard, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(ScanNamedParams(c.sql, c.lexing), c.names);
    }
}

// Positional and named markers in the order the rewritten text numbers
// them, so each value can bind at its own marker.
TEST(ScanParamMarkers, QuestionMarksAndNamesInTextOrder) {
    // A default ParamMarker stands for a positional ?, a named one for :name; the scan keeps both
    // kinds in one list.
    const auto q = ParamMarker{};
    auto n = [](const char* name) { return ParamMarker{name}; };
    struct Case {
        SqlLexing lexing;
        std::string sql;
        std::vector<ParamMarker> markers;
    };
    // In the SQLite case only the bare ? between the concatenations counts; the ? in quotes and in
    // the line comment and the quoted ':a' do not.
    const std::vector<Case> cases = {
        {SqlLexing::PostgreSQL, "select :a, ?", {n("a"), q}},
        {SqlLexing::MySQL, "values (?, :a, ?, :a)", {q, n("a"), q, n("a")}},
        {SqlLexing::SQLite, "'?' || ? || ':a' -- ?\n", {q}},
        {SqlLexing::Standard, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(ScanParamMarkers(c.sql, c.lexing), c.markers);
    }
}

}  // namespace
}  // namespace dbi
