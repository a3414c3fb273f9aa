// The trees zorn builds for `@` arguments, in the canonical dump form of
// tree_dump.h, and the parse errors of the language with their lines.
#include <gtest/gtest.h>

#include <string>

#include "ast.h"
#include "error.h"
#include "tree_dump.h"

namespace {

// Every annotation of the script, one dump per line.
std::string Trees(const std::string& source) {
    auto program = zorn::Parse(source, "t.zs");
    std::string out;
    for (const zorn::Expr* a : program->annotations) out += (out.empty() ? "" : "\n") + zorn::DumpTree(a->tree);
    return out;
}

struct TreeCase {
    const char* source;
    const char* trees;
};

const TreeCase kTreeCases[] = {
    // plain variable: 109 with a tag-5 slot
    {"local x f(@x)", "114(-, 109($0))"},
    // call form: 3 -> 77 name node -> 1000 identifier; arguments a chain of 105 items (b = argument, a = next)
    {"local x f(@i32(x))", R"(114(-, 109(3(77(1000("i32")), 105(-, $0)))))"},
    {"f(@limit(10))", R"(114(-, 109(3(77(1000("limit")), 105(-, 10)))))"},
    {R"(f(@datefield("a", "b")))", R"(114(-, 109(3(77(1000("datefield")), 105(105(-, "b"), "a")))))"},
    {"f(@null())", R"(114(-, 109(3(77(1000("null"))))))"},
    // qualified callee: 11 whose b is the 77 node standing for the call (name as tag 2, arguments in b)
    {"local x f(@ns.f(x))", R"(114(-, 109(3(11(1000("ns"), 77("f", 105(-, $0)))))))"},
    // variable call: 10 with the callee's slot, 108 holding the arguments in b
    {"local v local x f(@v(x, 1))", "114(-, 109(10($0, 108(-, 105(105(-, 1), $1)))))"},
    // a global the script assigns anywhere (even later) is a variable too
    {"f(@g(1)) g = 2", "114(-, 109(10($0, 108(-, 105(-, 1)))))"},
    {"f(@g(1)) function g() end", "114(-, 109(10($0, 108(-, 105(-, 1)))))"},
    // a global that is only read is not: the name is the annotation's
    {"f(@g(1)) print(g)", R"(114(-, 109(3(77(1000("g")), 105(-, 1)))))"},
    // @@: a second 109 inside the first; after @@ a name is always the call form
    {"local x f(@@x)", "114(-, 109(109($0)))"},
    {"local x f(@@i32(x))", R"(114(-, 109(109(3(77(1000("i32")), 105(-, $0))))))"},
    {"local v f(@@vec(v))", R"(114(-, 109(109(3(77(1000("vec")), 105(-, $0))))))"},
    {"local v f(@@v(1))", R"(114(-, 109(109(3(77(1000("v")), 105(-, 1))))))"},
    // target operator 388: target as a string (tag 2) or an identifier node
    {R"(local n f(@n => ":name"))", R"(114(-, 109(388($0, ":name"))))"},
    {R"(local k f(@i32(k) => ":ID, out"))", R"(114(-, 109(388(3(77(1000("i32")), 105(-, $0)), ":ID, out"))))"},
    {"local x f(@x => io)", R"(114(-, 109(388($0, 1000("io")))))"},
    // literals of every tag; true/false are integers, '-' folds into the number
    {R"(f(@q("s", 7, -2, 2.5, -0.5, 1e300, true, false)))",
     R"(114(-, 109(3(77(1000("q")), 105(105(105(105(105(105(105(105(-, 0), 1), 1e+300), -0.5), 2.5), -2), 7), "s")))))"},
    {R"(f(@q("a\"b\n")))", R"(114(-, 109(3(77(1000("q")), 105(-, "a\"b\n")))))"},
    // wide literal: tag 10, the holding node's extra = units + 1
    {R"(f(@q(L"wé")))", R"(114(-, 109(3(77(1000("q")), 105[3](-, L"wé")))))"},
    {R"(f(@L"ab"))", R"(114(-, 109[3](L"ab")))"},
    {R"(local x f(@L"ab" => ":p"))", R"(114(-, 109(388[3](L"ab", ":p"))))"},
    // nested call of a host function inside the arguments: callee as tag 2
    {R"(f(@q(upper("x", 1))))", R"(114(-, 109(3(77(1000("q")), 105(-, 3("upper", 105(105(-, 1), "x")))))))"},
    // constructors: 4 all positional, 45 with keys (1001 = key in a, value in b); node.a heads the chain
    {R"(f(@q({1, "a"})))", R"(114(-, 109(3(77(1000("q")), 105(-, 4(105(105(-, "a"), 1)))))))"},
    {R"(f(@q({k = 1, [2] = "v", 3})))",
     R"(114(-, 109(3(77(1000("q")), 105(-, 45(105(105(105(-, 3), 1001(2, "v")), 1001("k", 1))))))))"},
    {"f(@q({}))", R"(114(-, 109(3(77(1000("q")), 105(-, 4())))))"},
    // nested @ inside the arguments
    {"local x f(@q(@i32(x)))", R"(114(-, 109(3(77(1000("q")), 105(-, 109(3(77(1000("i32")), 105(-, $0))))))))"},
    // what the plug-in must not recognise is still built
    {R"(f(@"lit"))", R"(114(-, 109("lit")))"},
    // inside a function: its own variables are frame slots, globals base slots
    {"g = 1 function h(a, b) local c f(@i32(c), @g) end",
     "114(-, 109(3(77(1000(\"i32\")), 105(-, $2))))\n114(-, 109($0))"},
    {"local m function h() f(@m) end", "114(-, 109($0))"},
};

TEST(ZornTrees, AnnotationShapes) {
    for (const TreeCase& c : kTreeCases) EXPECT_EQ(Trees(c.source), c.trees) << c.source;
}

// Which frame an annotation's slots belong to decides the frame base it is handed with.
TEST(ZornTrees, FrameOfAnAnnotation) {
    auto program = zorn::Parse("g = 1 local m function h(a) f(@a, @g, @m, @q(1)) end f(@m)", "t.zs");
    ASSERT_EQ(program->annotations.size(), 5u);
    const bool frame[] = {true, false, false, false, false};
    const bool base[] = {false, true, true, false, true};
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(program->annotations[k]->frame_vars, frame[k]) << k;
        EXPECT_EQ(program->annotations[k]->base_vars, base[k]) << k;
    }
}

struct ErrorCase {
    const char* source;
    const char* error;
};

const ErrorCase kParseErrors[] = {
    {"x = @y", "t.zs:1: '@' is only allowed in call arguments"},
    {"local x\nf(@i32(x) + 1)", "t.zs:2: ')' expected to close the argument list, got '+'"},
    {"f(@q(nil))", "t.zs:1: 'nil' cannot appear in an annotation"},
    {"f(@q(B\"x\"))", "t.zs:1: a byte string cannot appear in an annotation"},
    {"f(@q(3000000000))", "t.zs:1: an integer in an annotation must fit in 32 bits"},
    {"f(@q(\"a\\0b\"))", "t.zs:1: a string in an annotation cannot hold a NUL byte"},
    {"f(@q(a.b(1)))", "t.zs:1: a qualified name is only allowed right after a single '@'"},
    {"f(@@a.b(1))", "t.zs:1: a qualified name is only allowed right after a single '@'"},
    {"local x f(@q(x + 1))", "t.zs:1: ')' expected to close the annotation's arguments, got '+'"},
    {"f(@q(-x))", "t.zs:1: only a number may follow '-' in an annotation"},
    {"f(@x => 5)", "t.zs:1: a name or a string expected after '=>'"},
    {"f(@q({[1.5] = 1}))", "t.zs:1: a table key in an annotation is a string or an integer"},
    {"g = 1\nfunction h(a)\n  f(@q(a, g))\nend",
     "t.zs:3: an annotation cannot name both a function's locals and globals (its variables must live in one frame)"},
    {"if x then\nprint(1)", "t.zs:2: 'end' expected to close 'if', got end of file"},
    {"break", "t.zs:1: 'break' outside a loop"},
    {"function f() local x function g() return x end end",
     "t.zs:1: cannot use local 'x' of an enclosing function (there are no closures)"},
    {"x = \"abc", "t.zs:1: unfinished string"},
    {"x = \"\\q\"", "t.zs:1: invalid escape sequence \\q"},
    {"x = L\"\\xff\"", "t.zs:1: wide string literal is not valid UTF-8"},
    {"x = 1 +", "t.zs:1: unexpected end of file"},
    {"x = 1\n\ny = = 2", "t.zs:3: unexpected '='"},
    {"f() = 1", "t.zs:1: cannot assign to this expression"},
    {"x", "t.zs:1: syntax error: a statement is an assignment or a call"},
    {"x = 99999999999999999999", "t.zs:1: integer literal out of range: 99999999999999999999"},
    {"x = 1 $ 2", "t.zs:1: unexpected character '$'"},
    {"for i in t do end", "t.zs:1: '=' expected after the loop variable (only numeric 'for' exists), got name"},
};

TEST(ZornTrees, ParseErrorsNameFileAndLine) {
    for (const ErrorCase& c : kParseErrors) {
        try {
            zorn::Parse(c.source, "t.zs");
            ADD_FAILURE() << "no error for: " << c.source;
        } catch (const zorn::ScriptError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.source;
        }
    }
}

}  // namespace
