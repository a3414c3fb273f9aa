// An annotation's own arguments evaluated in the frame they were written in:
// literals, variables by their kind, wide literals, host calls, constructors
// and annotations nested in the arguments.
#include <string>

#include <gtest/gtest.h>

#include "ast.h"
#include "bind/annotation.h"
#include "bind/arg_value.h"
#include "test_host.h"

namespace dbi::test {
namespace {

// Builds a Poco UTF-16 string from a char16_t literal, so wide results can be compared directly.
Poco::UTF16String W(std::u16string_view s) { return Poco::UTF16String(s.begin(), s.end()); }

class Evaluate : public HostTest {
protected:
    // The arguments of the first annotation of `source`, whose variables
    // live in a frame of `vars` slots pushed for the test.
    std::vector<ArgValue> Arguments(const std::string& source) {
        // Each call reparses, so expr_ must be rebuilt here. Its frame base is the host's current
        // one, which means the test must push its frame before calling Arguments.
        program_ = zorn::Parse(source, "t.zs");
        expr_ = ZExpr{program_->annotations.at(0)->tree, host().frameBase()};
        TObject arg{};
        arg.type = ZT_EXPR;
        arg.v.expr = &expr_;
        ParsedArguments parsed = ParseAnnotations(1, &arg);
        // Only the first annotation's argument list is evaluated, in the frame recorded in expr_.
        return EvaluateArguments(host().context(), parsed.specs.at(0)->args, expr_.frame_base);
    }

    std::unique_ptr<zorn::Program> program_;
    ZExpr expr_{};
};

TEST_F(Evaluate, LiteralsAndVariablesGiveTheirValues) {
    host().pushFrame(6);
    // The six locals a, b, c, d, e, g occupy slots 0 to 5 in the order they are declared below.
    Zorn_SetInt64(host().context(), host().var(0), 5000000000LL);
    Zorn_SetString(host().context(), host().var(1), "text");
    Zorn_SetWString(host().context(), host().var(2), reinterpret_cast<const uint16_t*>(u"w\u00e9"));
    Zorn_SetInt(host().context(), host().var(3), 7);
    Zorn_SetReal(host().context(), host().var(4), 0.25);
    Zorn_SetBin(host().context(), host().var(5), "\0\1", 2);
    {
        // Each value keeps its kind. The variable set to 5000000000 stays int64_t, while small
        // literals and Zorn_SetInt give int32_t. The two-byte binary value, which includes a zero
        // byte, comes back as a std::string of length 2. L"..." gives a UTF16String, and -4
        // arrives as int32_t.
        const auto values = Arguments(
            "local a local b local c local d local e local g f(@q(\"s\", 3, 2.5, a, b, c, d, e, g, L\"w\u00e9\", -4))");
        ASSERT_EQ(values.size(), 11u);
        EXPECT_EQ(std::get<std::string>(values[0]), "s");
        EXPECT_EQ(std::get<int32_t>(values[1]), 3);
        EXPECT_EQ(std::get<double>(values[2]), 2.5);
        EXPECT_EQ(std::get<int64_t>(values[3]), 5000000000LL);
        EXPECT_EQ(std::get<std::string>(values[4]), "text");
        EXPECT_EQ(std::get<Poco::UTF16String>(values[5]), W(u"w\u00e9"));
        EXPECT_EQ(std::get<int32_t>(values[6]), 7);
        EXPECT_EQ(std::get<double>(values[7]), 0.25);
        EXPECT_EQ(std::get<std::string>(values[8]), std::string("\0\1", 2));
        EXPECT_EQ(std::get<Poco::UTF16String>(values[9]), W(u"w\u00e9"));
        EXPECT_EQ(std::get<int32_t>(values[10]), -4);
    }
    // Texts are copies: the variable may change afterwards.
    const auto copied = Arguments("local a local b f(@q(b))");
    // The text was evaluated before this change and must still read "text" afterwards.
    Zorn_SetString(host().context(), host().var(1), "changed");
    EXPECT_EQ(std::get<std::string>(copied.at(0)), "text");
}

TEST_F(Evaluate, HostCallsConstructorsAndNestedAnnotationsGiveHostValues) {
    host().pushFrame(1);
    Zorn_SetInt(host().context(), host().var(0), 9);
    // The callback returns 0 when the argument count is wrong and 1 once it has set the result.
    host().onCall("twice", [&](TObject* args, int32_t count, TObject* result) {
        if (count != 1) return 0;
        Zorn_SetInt(host().context(), result, Zorn_AsInt(&args[0]) * 2);
        return 1;
    });
    // With x = 9, twice(x) gives 18. The unknown nosuch gives false. Each constructor becomes a
    // host table, with positional elements starting at key 0. The nested @i32(x, 2) arrives as a
    // table holding "i32", 0, "", 9 and 2 at keys 0 to 4.
    const auto values = Arguments("local x f(@q(twice(x), nosuch(1), {1, \"a\"}, {k = 1, [5] = \"v\", 3}, @i32(x, 2)))");
    ASSERT_EQ(values.size(), 5u);
    const TObject* twice = std::get<HostValuePtr>(values[0]).get();
    EXPECT_EQ(TestHost::Describe(twice), "18");
    EXPECT_EQ(std::get<bool>(values[1]), false) << "an unknown function";
    EXPECT_EQ(TestHost::Describe(std::get<HostValuePtr>(values[2]).get()), "{0: 1, 1: \"a\"}");
    const TObject* keyed = std::get<HostValuePtr>(values[3]).get();
    EXPECT_EQ(TestHost::Describe(TestHost::Get(keyed, "k")), "1");
    EXPECT_EQ(TestHost::Describe(TestHost::Get(keyed, 5)), "\"v\"");
    EXPECT_EQ(TestHost::Describe(TestHost::Get(keyed, 0)), "3");
    const TObject* nested = std::get<HostValuePtr>(values[4]).get();
    EXPECT_EQ(TestHost::Describe(TestHost::Get(nested, 0)), "\"i32\"");
    EXPECT_EQ(TestHost::Describe(TestHost::Get(nested, 1)), "0");
    EXPECT_EQ(TestHost::Describe(TestHost::Get(nested, 2)), "\"\"");
    EXPECT_EQ(TestHost::Describe(TestHost::Get(nested, 3)), "9");
    EXPECT_EQ(TestHost::Describe(TestHost::Get(nested, 4)), "2");
}

TEST_F(Evaluate, NoArgumentsGiveNoValues) {
    // An annotation with empty parentheses yields an empty list, not an error.
    EXPECT_TRUE(Arguments("f(@null())").empty());
}

}  // namespace
}  // namespace dbi::test
