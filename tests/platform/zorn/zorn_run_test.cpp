// Running scripts: values and printing, control flow, runtime errors with
// their lines, variables reached through frames and the variable-access
// entry, the call-function entry, handle members, plug-in return codes.
// Every run must leave the kernel's statistics as it found them.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter.h"

namespace {

using Functions = std::vector<std::pair<std::string, ZornFunction>>;

struct Outcome {
    std::string out;
    std::string error;
};

Outcome RunScript(const std::string& source, const Functions& functions = {}) {
    ZornStats before{}, after{};
    Zorn_GetStats(&before);
    Outcome r;
    std::ostringstream out;
    {
        auto program = zorn::Parse(source, "t.zs");
        zorn::Interpreter in(*program, out);
        for (const auto& [name, fn] : functions) in.AddFunction(name, fn);
        try {
            in.Run();
        } catch (const zorn::ScriptError& e) {
            r.error = e.what();
        }
    }
    Zorn_GetStats(&after);
    EXPECT_EQ(after.objects, before.objects) << source;
    EXPECT_EQ(after.tables, before.tables) << source;
    EXPECT_EQ(after.handles, before.handles) << source;
    EXPECT_EQ(after.heap_blocks, before.heap_blocks) << source;
    r.out = out.str();
    return r;
}

struct OutputCase {
    const char* source;
    const char* out;
};

const OutputCase kOutputs[] = {
    // values and print
    {R"(print(1, -2, 2.5, 3.0, 1e100, 3000000000, nil, true, false))", "1\t-2\t2.5\t3.0\t1e+100\t3000000000\tnil\t1\t0\n"},
    {R"(print({"a\0b"}, #"a\0b", "h\xC3\xA9", #"hé", "\u{263A}"))", "{\"a\\x00b\"}\t3\th\xC3\xA9\t3\t\xE2\x98\xBA\n"},
    {R"(print(L"wé✓", #L"wé✓", B"\x01\x02", #B"ab"))", "w\xC3\xA9\xE2\x9C\x93\t3\t\x01\x02\t2\n"},
    // bytes that are not well-formed UTF-8 print as \xHH; well-formed text,
    // backslashes included, prints as it is
    {R"(print("a\xFFb", B"\xFF\xFE", {"\xC3"}, #"\xFF"))", "a\\xFFb\t\\xFF\\xFE\t{\"\\xC3\"}\t1\n"},
    {R"(print("\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x98", "\\xFF", "\xF0\x9F\x98\x80"))",
     "\\xC0\\xAF\t\\xED\\xA0\\x80\t\\xF4\\x90\\x80\\x80\t\\xE2\\x98\t\\xFF\t\xF0\x9F\x98\x80\n"},
    {R"(print(type(1), type(2.5), type("s"), type({}), type(print), type(nil), type(B""), type(5000000000), type(L"")))",
     "0\t1\t2\t5\t10\t10\t11\t20\t24\n"},
    {"function f() end print(type(f), f)", "7\t<function:f>\n"},
    // tables: positional from 0, integer keys ascending, then string keys in insertion order
    {R"(print({1, 2, 3, z = "x", a = {L"w", B"\x00"}, [10] = 4, [-1] = 0, ["a b"] = 1}))",
     "{[-1] = 0, 1, 2, 3, [10] = 4, z = \"x\", a = {L\"w\", B\"\\x00\"}, [\"a b\"] = 1}\n"},
    {"local t = {} t[1] = 1 t[0] = 0 t.k = nil print(t, #t, #{}, #{[1] = 1})", "{0, 1}\t2\t0\t0\n"},
    // a table holding itself prints once; reference counting cannot free a cycle, so the script breaks it
    {"local t = {} t.self = t print(t) t.self = nil", "{self = {...}}\n"},
    {"local t = {1} t[2.0] = 3 t[\"2\"] = 4 print(t[2], t[\"2\"])", "3\t4\n"},
    // tables are shared, strings copied
    {"local a = {} local b = a b.x = 1 print(a.x)", "1\n"},
    {"local s = \"x\" local u = s s = s .. \"y\" print(u, s)", "x\txy\n"},
    // arithmetic: integers exact in 64 bits, 32-bit when they fit
    {"print(7 // 2, -7 // 2, 7 % -3, -7 % 3, 7 / 2, 2 * 3.0, 2147483647 + 1, type(2147483647 + 1), type(-2147483648))",
     "3\t-4\t-2\t2\t3.5\t6.0\t2147483648\t20\t0\n"},
    {"print(1 == 1.0, \"a\" < \"b\", 2 <= 1, {} == {}, nil == nil, \"1\" == 1, L\"a\" == L\"a\")", "1\t1\t0\t0\t1\t0\t1\n"},
    {"print(\"a\" .. 1 .. 2.5, L\"a\" .. \"b\", type(L\"a\" .. \"b\"), type(B\"a\" .. B\"b\"))", "a12.5\tab\t24\t11\n"},
    // truth: nil, 0 and 0.0 are false
    {"print(not nil, not 0, not 0.0, not \"\", 1 and 2, nil or \"d\", 0 or 5, false and x)", "1\t1\t1\t0\t2\td\t5\t0\n"},
    // control flow
    {"for i = 1, 3 do print(i) end for i = 3, 1, -2 do print(i) end for x = 0, 1, 0.5 do print(x) end",
     "1\n2\n3\n3\n1\n0.0\n0.5\n1.0\n"},
    {"local i = 0 while true do i = i + 1 if i == 3 then break end end print(i)", "3\n"},
    {"for i = 1, 5 do if i == 1 then print(\"one\") elseif i == 2 then print(\"two\") elseif i > 4 then break else "
     "print(\"more\") end end",
     "one\ntwo\nmore\nmore\n"},
    {"function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end print(fact(20))", "2432902008176640000\n"},
    {"function f(a, b) return b end print(f(1), f(1, 2, 3))", "nil\t2\n"},
    {"local function f() return end print(f())", "nil\n"},
    {"x = 1 do local x = 2 print(x) end print(x)", "2\n1\n"},
    {"local m = 5 function f() m = m + 1 return m end f() print(f(), m)", "7\t7\n"},
    {"for i = 1, 2 do local v print(v) v = i end", "nil\nnil\n"},
    // built-ins
    {"print(tostring({1}), tostring(nil), assert(3, \"never\"))", "{1}\tnil\t3\n"},
    {"print(getenv(\"ZORN_TEST_SURELY_UNSET\"), type(getenv(\"PATH\")))", "nil\t2\n"},
    // date numbers: days since 1899-12-30, the fraction the time of day
    // (before day 0 too: -1.5 is noon of the day before)
    {"print(datetostr(45351), datetostr(45351.4375), datetostr(0), datetostr(-1.5))",
     "2024-02-29\t2024-02-29 10:30:00\t1899-12-30\t1899-12-29 12:00:00\n"},
    {"print(strtodate(\"2024-02-29\"), strtodate(\"2024-02-29 10:30\"), strtodate(\"2024-02-29T10:30:00\"))",
     "45351.0\t45351.4375\t45351.4375\n"},
    {"print(datetostr(strtodate(\"0001-01-01\")), datetostr(strtodate(\"9999-12-31 23:59:59\")))",
     "0001-01-01\t9999-12-31 23:59:59\n"},
    // not a date: nil
    {"print(strtodate(\"2023-02-29\"), strtodate(\"2024-13-01\"), strtodate(\"yesterday\"), strtodate(\"2024-02-29x\"), "
     "strtodate(45351), datetostr(\"2024-02-29\"))",
     "nil\tnil\tnil\tnil\tnil\tnil\n"},
    // an annotation reaching a script function is a value of type 13
    {"function show(e) print(type(e), e) end local x show(@x)", "13\t<expression>\n"},
};

template <size_t N>
void ExpectOutputs(const OutputCase (&cases)[N]) {
    for (const OutputCase& c : cases) {
        Outcome r = RunScript(c.source);
        EXPECT_EQ(r.error, "") << c.source;
        EXPECT_EQ(r.out, c.out) << c.source;
    }
}

TEST(ZornRun, Outputs) { ExpectOutputs(kOutputs); }

// Operands are taken in order: what a later call does to a variable does
// not reach an operand taken before it, and a table or string an operand
// still needs stays alive when the call assigns its variable.
const OutputCase kEvaluationOrder[] = {
    {"local t = {} local old = t function f() t = {} return 1 end t[0] = f() print(old[0], t[0])", "1\tnil\n"},
    {"local t = {} function f() t = {} return 1 end t[0] = f() print(t[0], #t)", "nil\t0\n"},
    {"local t = {} function f() t = nil return 0 end t[f()] = 1 print(t)", "nil\n"},
    {"local k = 1 function f() k = 2 return \"v\" end local t = {} t[k] = f() print(t[1], t[2])", "v\tnil\n"},
    {"local t = {5} function k() t = nil return 0 end print(t[k()])", "5\n"},
    {"local a = 1 function f() a = 10 return 0 end print(a + f(), a)", "1\t10\n"},
    {"local s = \"x\" function g() s = \"y\" return \"!\" end print(s .. g(), s)", "x!\ty\n"},
    {"local t = {1} function g() t = {2} return 0 end print(t[0] + g(), t[0])", "1\t2\n"},
    // a table reached through two variables is one table
    {"local a = {} local b = a for i = 0, 2 do b[i] = i * i end a[3] = \"x\" print(a, b, a == b)",
     "{0, 1, 4, \"x\"}\t{0, 1, 4, \"x\"}\t1\n"},
    {"local a = {} local b = a b = {} b[0] = 1 print(a, b)", "{}\t{1}\n"},
    // a table stored into itself, then the variable dropped: the cycle is broken by the script
    {"local t = {} t[0] = t t[0] = nil t = nil print(t)", "nil\n"},
    // literals read in place are not changed by what is built from them
    {"local s = \"ab\" for i = 1, 2 do s = s .. \"ab\" end print(s, \"ab\")", "ababab\tab\n"},
    {"local n = 0 while n < 3 do n = n + 1 end if n == 3 then print(n) end", "3\n"},
};

TEST(ZornRun, OperandsAreTakenInOrder) { ExpectOutputs(kEvaluationOrder); }

// Joining: numbers become their text, straight into the result.
const struct {
    const char* expression;
    const char* text;
} kJoins[] = {
    {"\"n\" .. 0", "n0"},
    {"\"n\" .. 7 .. \"\"", "n7"},
    {"\"n\" .. -7", "n-7"},
    {"-2147483648 .. \"\"", "-2147483648"},
    {"\"\" .. 2147483648", "2147483648"},
    {"\"\" .. (-9223372036854775807 - 1)", "-9223372036854775808"},
    {"\"\" .. 9223372036854775807", "9223372036854775807"},
    {"1 .. 2", "12"},
    {"\"r\" .. 0.1", "r0.1"},
    {"\"r\" .. -2.0", "r-2.0"},
    {"\"r\" .. 1e100", "r1e+100"},
    {"\"\" .. \"\"", ""},
    {"\"a\\0b\" .. 1", "a\\x00b1"},
    {"\"name \" .. 99999", "name 99999"},
};

TEST(ZornRun, JoinsNumbersAsText) {
    for (const auto& c : kJoins) {
        Outcome r = RunScript(std::string("local s = ") + c.expression + " print({s}, type(s))");
        EXPECT_EQ(r.error, "") << c.expression;
        EXPECT_EQ(r.out, std::string("{\"") + c.text + "\"}\t2\n") << c.expression;
    }
}

const struct {
    const char* source;
    const char* error;
} kRuntimeErrors[] = {
    {"print(1)\nerror(\"boom \" .. 2)", "t.zs:2: boom 2"},
    {"assert(1 == 2, \"one is not two\")", "t.zs:1: one is not two"},
    {"\nassert(0)", "t.zs:2: assertion failed!"},
    {"local t\nprint(t.x)", "t.zs:2: attempt to index a nil value"},
    {"x = 1 + \"a\"", "t.zs:1: attempt to perform arithmetic on a string value"},
    {"x = -{}", "t.zs:1: attempt to perform arithmetic on a table value"},
    {"x = 1 // 0", "t.zs:1: integer division by zero"},
    {"x = 1 % 0", "t.zs:1: integer division by zero"},
    {"nosuch(1)", "t.zs:1: attempt to call 'nosuch': no such function"},
    {"local x = 5 x()", "t.zs:1: attempt to call an integer value"},
    {"local t = {}\nt[{}] = 1", "t.zs:2: a table key is an integer or a string, not a table"},
    {"x = {[1.5] = 1}", "t.zs:1: a table key is an integer or a string, not a real"},
    {"x = 1 < \"a\"", "t.zs:1: attempt to compare integer with string"},
    {"x = nil .. \"a\"", "t.zs:1: attempt to concatenate a nil value"},
    {"x = #5", "t.zs:1: attempt to get the length of an integer value"},
    {"function f() return f() end\nf()", "t.zs:1: stack overflow (more than 200 nested calls)"},
    {"for i = 1, 3, 0 do end", "t.zs:1: 'for' step is zero"},
    {"for i = 1, \"a\" do end", "t.zs:1: 'for' range needs numbers, got a string"},
    {"x = (\"s\").y", "t.zs:1: attempt to index a string value"},
    // an error inside a function names the line where it was raised
    {"function f(t)\n  return t.x.y\nend\nf({})", "t.zs:2: attempt to index a nil value"},
};

TEST(ZornRun, RuntimeErrorsNameFileAndLine) {
    for (const auto& c : kRuntimeErrors) EXPECT_EQ(RunScript(c.source).error, c.error) << c.source;
}

// ---- the variable-access entry: what the plug-in does with an @ argument

// The first variable slot of a tree, wherever it sits.
bool FirstSlot(const ExprNode* n, int32_t* slot) {
    if (n == nullptr) return false;
    for (const ExprOperand* op : {&n->a, &n->b}) {
        if (op->tag == ZOP_VAR) {
            *slot = op->u.slot;
            return true;
        }
        if (op->tag == ZOP_NODE && FirstSlot(op->u.node, slot)) return true;
    }
    return false;
}

TObject* Target(ZContext* ctx, const TObject* arg) {
    int32_t slot = 0;
    if (arg->type != ZT_EXPR || !FirstSlot(arg->v.expr->root, &slot)) return nullptr;
    return ctx->get_var(ctx, slot + arg->v.expr->frame_base - ctx->frame_base);
}

// probe_write(@var, value): writes the value into the variable.
int32_t ProbeWrite(ZContext* ctx, TObject* args, int32_t count, TObject*) {
    TObject* v = count == 2 ? Target(ctx, &args[0]) : nullptr;
    if (v == nullptr) return 0;
    Zorn_CopyObject(ctx, v, &args[1]);
    return 1;
}

// probe_read(@var): the variable's value.
int32_t ProbeRead(ZContext* ctx, TObject* args, int32_t count, TObject* result) {
    TObject* v = count == 1 ? Target(ctx, &args[0]) : nullptr;
    if (v == nullptr) return 0;
    Zorn_CopyObject(ctx, result, v);
    return 1;
}

const Functions kProbes = {{"probe_write", &ProbeWrite}, {"probe_read", &ProbeRead}};

TEST(ZornFrames, AnnotationsReachTheirVariables) {
    const char* script = R"(
g = 0
local m = 0
function f(x)
  local y = 1
  probe_write(@y, x * 10)
  probe_write(@g, x)
  probe_write(@m, x + 1)
  probe_write(@@i32(y), probe_read(@y) + 1)
  if x > 0 then f(x - 1) end
  assert(y == x * 10 + 1, "y of this frame")
  return probe_read(@x)
end
print(f(3), g, m)
local t = {}
probe_write(@t, {k = "v"})
print(t.k, probe_read(@i32(g)))
)";
    Outcome r = RunScript(script, kProbes);
    EXPECT_EQ(r.error, "");
    // recursion: deeper frames write their own y; g and m were last written by f(0)
    EXPECT_EQ(r.out, "3\t0\t1\nv\t0\n");
}

TEST(ZornFrames, VariableCallAndArgumentSlots) {
    Outcome r = RunScript("function h(a, b) local fn probe_write(@fn(b), 9) return fn end print(h(1, 2))", kProbes);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.out, "9\n");  // the variable call's slot comes first in the tree
}

// ---- the call-function entry

// call_by_name(name, ...): calls name through the context with the other arguments.
int32_t CallByName(ZContext* ctx, TObject* args, int32_t count, TObject* result) {
    if (count < 1 || args[0].type != ZT_STRING) return 0;
    if (!ctx->call_function(Zorn_AsString(&args[0]), ctx, args + 1, count - 1, result))
        Zorn_SetString(ctx, result, "failed");
    return 1;
}

TEST(ZornCallEntry, ReachesScriptBuiltinAndPluginFunctions) {
    const char* script = R"(
function add(a, b) return a + b end
function frame_of(v) local w = v return probe_read(@w) end
print(call_by_name("add", 2, 3), call_by_name("tostring", 12), call_by_name("call_by_name", "add", 1, 1))
print(call_by_name("nosuch"), call_by_name("probe_read"), call_by_name("frame_of", "x"))
)";
    Functions fns = kProbes;
    fns.emplace_back("call_by_name", &CallByName);
    Outcome r = RunScript(script, fns);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.out, "5\t12\t2\nfailed\tfailed\tx\n");
}

TEST(ZornCallEntry, AnErrorInACallbackStopsTheScript) {
    const char* script = "function bad(v)\n  error(\"inner \" .. v)\nend\ncall_by_name(\"bad\", 1)\nprint(\"not reached\")";
    Outcome r = RunScript(script, {{"call_by_name", &CallByName}});
    EXPECT_EQ(r.error, "t.zs:2: inner 1");
    EXPECT_EQ(r.out, "");
}

// ---- plug-in return codes

int32_t Strict(ZContext* ctx, TObject* args, int32_t count, TObject* result) {
    if (count != 1 || args[0].type != ZT_INT) return 0;
    Zorn_SetInt(ctx, result, args[0].v.i * 2);
    return 1;
}

// Returns text it does not hand over (Zorn_SetConstStringEx), then reuses the buffer.
int32_t ConstText(ZContext* ctx, TObject*, int32_t, TObject* result) {
    static char buffer[16];
    static int calls = 0;
    std::snprintf(buffer, sizeof buffer, "call%d", ++calls);
    Zorn_SetConstStringEx(ctx, result, buffer, 5);
    return 1;
}

TEST(ZornPlugin, BorrowedTextIsCopiedBeforeTheScriptKeepsIt) {
    Outcome r = RunScript("local a = const_text() local b = const_text() print(a, b)", {{"const_text", &ConstText}});
    EXPECT_EQ(r.out, "call1\tcall2\n");
}

TEST(ZornPlugin, RejectedArgumentsAreAnErrorWithTheLine) {
    Functions fns = {{"strict", &Strict}};
    EXPECT_EQ(RunScript("print(strict(21), functions())", fns).out, "42\t{\"strict\"}\n");
    // The runner says what it passed, since the plug-in does not say why.
    EXPECT_EQ(RunScript("print(1)\nstrict(\"a\")", fns).error,
              "t.zs:2: bad argument to strict: it was called with (string), which it does not take; "
              "docs/functions.md says what strict takes");
    EXPECT_EQ(RunScript("local t = {} function f() end strict(1, 2.5, nil, t, L\"w\", B\"b\", @t, f)", fns).error,
              "t.zs:1: bad argument to strict: it was called with (integer, real, nil, table, wide string, "
              "byte string, annotation, function), which it does not take; docs/functions.md says what strict "
              "takes");
}

// ---- handle members through the type's property callback

int g_live_probes = 0;

void* ProbeCreate() {
    ++g_live_probes;
    return new std::map<std::string, std::string>();
}

void ProbeDestroy(void*, void* data) {
    --g_live_probes;
    delete static_cast<std::map<std::string, std::string>*>(data);
}

// Reads: id (always 7) and any member set before; writes: anything but id.
int ProbeProperty(ZContext* ctx, TObject* handle, const char* name, void*, void*, TObject* value, int set) {
    auto* members = static_cast<std::map<std::string, std::string>*>(Zorn_GetDataFromAny(Zorn_GetAny(handle)));
    std::string member = name;
    if (set) {
        if (member == "id") return 0;
        (*members)[member] = Zorn_AsString(value);
        return 1;
    }
    if (member == "id") {
        Zorn_SetInt(ctx, value, 7);
        return 1;
    }
    auto it = members->find(member);
    if (it == members->end()) {
        if (member == "why") Zorn_SetString(ctx, value, "no reason");
        return 0;
    }
    Zorn_SetString(ctx, value, it->second.c_str());
    return 1;
}

int32_t NewProbe(ZContext* ctx, TObject*, int32_t, TObject* result) {
    static const bool registered = [] {
        return Zorn_RegisterAnyMan("probe", Zorn_NewAnyMan("probe", &ProbeCreate, &ProbeDestroy, &ProbeProperty,
                                                           nullptr, nullptr)) != 0;
    }();
    ZAny* any = registered ? Zorn_NewAny(ctx, "probe", nullptr, nullptr) : nullptr;
    if (any == nullptr) return 0;
    Zorn_SetTypeAny(ctx, result, any);
    return 1;
}

TEST(ZornHandles, MembersGoThroughThePropertyCallback) {
    Functions fns = {{"new_probe", &NewProbe}};
    Outcome r = RunScript(R"(
local h = new_probe()
h.name = "first"
print(h.name, h.id, h, type(h))
h.Name = "second"
local t = {h, other = h}
print(h["name"], t, t[0] == h)
)",
                      fns);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.out, "first\t7\t<handle:probe>\t30\nsecond\t{<handle:probe>, other = <handle:probe>}\t1\n");
    EXPECT_EQ(g_live_probes, 0);

    EXPECT_EQ(RunScript("local h = new_probe()\nh.id = 1", fns).error, "t.zs:2: cannot set member 'id' of <handle:probe>");
    EXPECT_EQ(RunScript("local h = new_probe()\n\nprint(h.nope)", fns).error,
              "t.zs:3: cannot read member 'nope' of <handle:probe>");
    EXPECT_EQ(RunScript("local h = new_probe()\nprint(h.why)", fns).error,
              "t.zs:2: cannot read member 'why' of <handle:probe>: no reason");
    EXPECT_EQ(g_live_probes, 0);
}

}  // namespace
