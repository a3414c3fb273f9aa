// Annotations as the host hands them over: the trees zorn builds from script
// text, recognised form by form, with their targets and the call's flags.
#include <optional>
#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "ast.h"
#include "bind/annotation.h"

namespace dbi::test {
namespace {

// The extra arguments of the script's call: one expression value per
// annotation, frame base 0.
struct ScriptArgs {
    // All annotation trees are wrapped in ZExprs first, and only then is each ZExpr's address
    // taken. exprs does not grow after that, so every ZT_EXPR TObject in args keeps pointing at a
    // live ZExpr.
    explicit ScriptArgs(const std::string& source) : program(zorn::Parse(source, "t.zs")) {
        for (const zorn::Expr* a : program->annotations) exprs.push_back(ZExpr{a->tree, 0});
        for (ZExpr& e : exprs) {
            TObject v{};
            v.type = ZT_EXPR;
            v.v.expr = &e;
            args.push_back(v);
        }
    }
    ParsedArguments parse() const { return ParseAnnotations(static_cast<int32_t>(args.size()), args.data()); }

    // Kept alongside exprs and args because the ZExprs were built from this program's annotation
    // trees.
    std::unique_ptr<zorn::Program> program;
    std::vector<ZExpr> exprs;
    std::vector<TObject> args;
};

// The expected spec for one source holding a single annotation. slot is -1 when no variable is
// named. target is the text after =>. A head that is itself a local is expected with an empty
// name: in "local v local x f(@v(x, 1))", v is slot 0, so the case expects name "", slot 0.
struct FormCase {
    const char* source;
    std::optional<std::string> name;  // none: not an annotation
    int32_t slot;
    const char* target;
    bool hasArgs;
};

TEST(Annotations, EveryFormIsRecognisedWithItsVariableTargetAndArguments) {
    const FormCase cases[] = {
        {"local x f(@x)", "@", 0, "", false},
        {"local x f(@i32(x))", "@i32", 0, "", true},
        {"f(@limit(10))", "@limit", -1, "", true},
        {"f(@null())", "@null", -1, "", false},
        {"local a local x f(@ns.f(x))", "@f", 1, "", true},
        {"local v local x f(@v(x, 1))", "", 0, "", true},
        {"local x f(@@x)", "@@", 0, "", false},
        {"local x f(@@i32(x))", "@@i32", 0, "", true},
        {"local x f(@@vec(x))", "@@vec", 0, "", true},
        {"local x f(@i32(x) => \":ID, out\")", "@i32", 0, ":ID, out", true},
        {"local x f(@x => io)", "@", 0, "io", false},
        {"local x f(@x => \":name\")", "@", 0, ":name", false},
        {"f(@\"text\")", std::nullopt, -1, "", false},
        {"f(@5)", std::nullopt, -1, "", false},
    };
    // Each source has exactly one annotation, so specs always has one entry. Non-annotations such
    // as @"text" or @5 leave that entry empty and specCount at 0.
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.source);
        ScriptArgs script(c.source);
        ParsedArguments parsed = script.parse();
        ASSERT_EQ(parsed.specs.size(), 1u);
        if (!c.name) {
            EXPECT_FALSE(parsed.specs[0].has_value());
            EXPECT_EQ(parsed.specCount, 0);
            continue;
        }
        ASSERT_TRUE(parsed.specs[0].has_value());
        const AnnotationSpec& spec = *parsed.specs[0];
        EXPECT_EQ(spec.name, *c.name);
        EXPECT_EQ(spec.slot, c.slot);
        EXPECT_EQ(spec.target, c.target);
        EXPECT_EQ(spec.args != nullptr, c.hasArgs);
        EXPECT_EQ(parsed.specCount, 1);
    }
}

struct FlagCase {
    const char* source;
    int32_t specCount;
    bool namedMode;
    bool hasDateSpec;
    bool singleRowInto;
};

// singleRowInto holds only while every @@ target is typed: @@i32 beside @@str gives true, while an
// untyped @@b or an @@vec gives false. A positional @date or @datetime sets hasDateSpec, but
// @dates does not. A ":name" target turns named mode on, even ":" alone or one with leading
// spaces. A bare direction such as io does not.
TEST(Annotations, TheCallsFlagsFollowFromItsAnnotations) {
    const FlagCase cases[] = {
        {"local a local b f(@@i32(a), @@str(b))", 2, false, false, true},
        {"local a local b f(@@i32(a), @@b)", 2, false, false, false},
        {"local a local b f(@@vec(a), @@i64(b))", 2, false, false, false},
        {"local a f(@date(a))", 1, false, true, true},
        {"local a f(@datetime(a))", 1, false, true, true},
        {"local a f(@dates(a))", 1, false, false, true},
        // the annotation that turns named mode on is no date annotation of the positional kind
        {"local a f(@date(a) => \":d\")", 1, true, false, true},
        {"local a local b f(@a => \":x\", @date(b))", 2, true, true, true},
        {"local a f(@a => \"  :x\")", 1, true, false, true},
        {"local a f(@a => \":\")", 1, true, false, true},
        {"local a f(@a => io)", 1, false, false, true},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.source);
        ParsedArguments parsed = ScriptArgs(c.source).parse();
        EXPECT_EQ(parsed.specCount, c.specCount);
        EXPECT_EQ(parsed.namedMode, c.namedMode);
        EXPECT_EQ(parsed.hasDateSpec, c.hasDateSpec);
        EXPECT_EQ(parsed.singleRowInto, c.singleRowInto);
    }
}

// Plain values and nil take a position in specs but no spec, so indices still match argument
// positions. Here only the middle one counts, giving specCount 1.
TEST(Annotations, PlainValuesAndALoneTableAreNoAnnotations) {
    ScriptArgs script("local x f(@x)");
    TObject values[3] = {};
    values[0].type = ZT_INT;
    values[1] = script.args[0];
    values[2].type = ZT_NIL;
    ParsedArguments parsed = ParseAnnotations(3, values);
    EXPECT_FALSE(parsed.specs[0].has_value());
    EXPECT_TRUE(parsed.specs[1].has_value());
    EXPECT_FALSE(parsed.specs[2].has_value());
    EXPECT_EQ(parsed.specCount, 1);

    // A lone table still yields one empty spec entry and a count of 0.
    TObject table{};
    table.type = ZT_TABLE;
    parsed = ParseAnnotations(1, &table);
    EXPECT_EQ(parsed.specs.size(), 1u);
    EXPECT_EQ(parsed.specCount, 0);
}

// The ZExpr's frame base is copied into the spec unchanged, so 7 set here reads back as 7.
TEST(Annotations, TheFrameBaseOfTheExpressionIsKept) {
    ScriptArgs script("local x f(@i32(x))");
    script.exprs[0].frame_base = 7;
    EXPECT_EQ(script.parse().specs[0]->frameBase, 7);
}

struct TargetCase {
    const char* target;
    const char* key;
    ParamDirection direction;
    const char* error;  // null: accepted
};

// The key loses its ':' and surrounding spaces and is upper-cased. The direction is read without
// regard to case, and anything after a second comma is ignored. An empty target means In with no
// key. Refusals are Poco exceptions with code -1 and a message beginning "-> ".
TEST(Annotations, TargetTextsGiveKeyAndDirection) {
    const TargetCase cases[] = {
        {"", "", ParamDirection::In, nullptr},
        {":id", "ID", ParamDirection::In, nullptr},
        {":Id, OUT", "ID", ParamDirection::Out, nullptr},
        {"  :id ,  io , ignored", "ID", ParamDirection::Io, nullptr},
        {"io", "", ParamDirection::Io, nullptr},
        {"In", "", ParamDirection::In, nullptr},
        {":", "", ParamDirection::In, nullptr},
        {": x", "X", ParamDirection::In, nullptr},
        {"x, out", nullptr, ParamDirection::In, "-> named param should start with :"},
        {"inout", nullptr, ParamDirection::In, "-> unknown direction 'inout': write in, out or io"},
        {":x, sideways", nullptr, ParamDirection::In, "-> unknown direction 'sideways': write in, out or io"},
        {"  ", nullptr, ParamDirection::In,
         "-> target '  ' names nothing: write :name, a direction (in, out, io) or both"},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.target);
        // An error case that parses without throwing is reported as a failure, so a check cannot
        // pass silently.
        if (c.error != nullptr) {
            try {
                ParseTarget(c.target);
                ADD_FAILURE() << "accepted";
            } catch (const Poco::Exception& e) {
                EXPECT_EQ(e.message(), c.error);
                EXPECT_EQ(e.code(), -1);
            }
            continue;
        }
        const ParsedTarget parsed = ParseTarget(c.target);
        EXPECT_EQ(parsed.key, c.key);
        EXPECT_EQ(parsed.direction, c.direction);
    }
}

}  // namespace
}  // namespace dbi::test
