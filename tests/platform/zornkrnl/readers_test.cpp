// Readers: numbers from any kind, text forms of every kind.
#include <cmath>
#include <functional>
#include <regex>
#include <string>

#include "kernel_fixture.h"

namespace zornkrnl_test {
namespace {

using ReadersTest = KernelTest;

// One input kind and the value each of the four readers must give for it; set fills a value that
// starts as nil.
struct NumberRow {
    const char* what;
    std::function<void(ZContext*, TObject*)> set;
    int32_t as_int;
    int64_t as_int64;
    double as_double;
    int as_bool;
};

// Worked rows: -2.75 truncates toward zero to -2. 1e300 saturates to INT32_MAX and INT64_MAX.
// 1<<40 fits int64, but AsInt clamps it to INT32_MAX. "9007199254740993" reads exactly as int64
// but rounds to ...992 as a double. Text with no number reads 0 yet is true. Int 0, real 0.0 and
// nil are false. Bytes "17" parse like text, and a table reads 0 but is true.
TEST_F(ReadersTest, NumbersFromEveryKind) {
    const NumberRow rows[] = {
        {"int", [](ZContext* c, TObject* v) { Zorn_SetInt(c, v, -7); }, -7, -7, -7.0, 1},
        {"zero", [](ZContext* c, TObject* v) { Zorn_SetInt(c, v, 0); }, 0, 0, 0.0, 0},
        {"real truncates", [](ZContext* c, TObject* v) { Zorn_SetReal(c, v, -2.75); }, -2, -2, -2.75, 1},
        {"real 0.0", [](ZContext* c, TObject* v) { Zorn_SetReal(c, v, 0.0); }, 0, 0, 0.0, 0},
        {"real saturates", [](ZContext* c, TObject* v) { Zorn_SetReal(c, v, 1e300); }, INT32_MAX, INT64_MAX, 1e300, 1},
        {"int64", [](ZContext* c, TObject* v) { Zorn_SetInt64(c, v, 1LL << 40); }, INT32_MAX, 1LL << 40,
         1099511627776.0, 1},
        {"text integer", [](ZContext* c, TObject* v) { Zorn_SetString(c, v, " 42 "); }, 42, 42, 42.0, 1},
        {"text big integer", [](ZContext* c, TObject* v) { Zorn_SetString(c, v, "9007199254740993"); }, INT32_MAX,
         9007199254740993LL, 9007199254740992.0, 1},
        {"text real", [](ZContext* c, TObject* v) { Zorn_SetString(c, v, "3.9e1"); }, 39, 39, 39.0, 1},
        {"text no number", [](ZContext* c, TObject* v) { Zorn_SetString(c, v, "abc"); }, 0, 0, 0.0, 1},
        {"wide text", [](ZContext* c, TObject* v) { Zorn_SetWString(c, v, U16(u"-12")); }, -12, -12, -12.0, 1},
        {"bytes", [](ZContext* c, TObject* v) { Zorn_SetBin(c, v, "17", 2); }, 17, 17, 17.0, 1},
        {"nil", [](ZContext*, TObject*) {}, 0, 0, 0.0, 0},
        {"table", [](ZContext* c, TObject* v) { Zorn_ForceTable(c, v, 0); }, 0, 0, 0.0, 1},
    };
    for (const NumberRow& row : rows) {
        SCOPED_TRACE(row.what);
        // A new object is nil, which the "nil" row relies on by setting nothing.
        TObject* v = Zorn_NewObject();
        row.set(ctx, v);
        EXPECT_EQ(Zorn_AsInt(v), row.as_int);
        EXPECT_EQ(Zorn_AsInt64(v), row.as_int64);
        EXPECT_DOUBLE_EQ(Zorn_AsDouble(v), row.as_double);
        EXPECT_EQ(Zorn_AsBool(v), row.as_bool);
        Zorn_FreeObj(v);
    }
}

struct TextRow {
    const char* what;
    std::function<void(ZContext*, TObject*)> set;
    const char* pattern;  // regular expression for the whole text
};

// 0.1 prints as "0.1", while 1/3 prints with 17 significant digits. A table prints as "table: 0x"
// plus hex digits. Wide text is turned into a narrow byte form and compared byte for byte.
TEST_F(ReadersTest, TextForms) {
    const TextRow rows[] = {
        {"int", [](ZContext* c, TObject* v) { Zorn_SetInt(c, v, -5); }, "-5"},
        {"int64", [](ZContext* c, TObject* v) { Zorn_SetInt64(c, v, -(1LL << 40)); }, "-1099511627776"},
        {"short real", [](ZContext* c, TObject* v) { Zorn_SetReal(c, v, 0.1); }, "0\\.1"},
        {"long real", [](ZContext* c, TObject* v) { Zorn_SetReal(c, v, 1.0 / 3.0); }, "0\\.33333333333333331"},
        {"nil", [](ZContext*, TObject*) {}, "nil"},
        {"table", [](ZContext* c, TObject* v) { Zorn_ForceTable(c, v, 0); }, "table: 0x[0-9a-f]+"},
        {"wide", [](ZContext* c, TObject* v) { Zorn_SetWString(c, v, U16(u"\u4E2D")); }, "\xD6\xD0"},
    };
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.what);
        TObject* v = Zorn_NewObject();
        row.set(ctx, v);
        // regex_match must cover the whole text; on failure the actual text is streamed into the
        // message.
        EXPECT_TRUE(std::regex_match(std::string(Zorn_AsString(v)), std::regex(row.pattern))) << Zorn_AsString(v);
        Zorn_FreeObj(v);
    }
}

// String and byte values hand back their stored buffer, not a copy. StringLen gives 3 for "a\0b",
// counting past the NUL. A wide value reports length 0 from StringLen, and AsWString answers only
// for wide values.
TEST_F(ReadersTest, StringsGiveTheirOwnBytes) {
    TObject* v = Zorn_NewObject();
    Zorn_SetStringEx(ctx, v, "a\0b", 3);
    EXPECT_EQ(Zorn_AsString(v), +v->v.s);
    EXPECT_EQ(std::string(Zorn_AsString(v), Zorn_StringLen(v)), std::string("a\0b", 3));
    Zorn_SetBin(ctx, v, "\x01\x00\x02", 3);
    EXPECT_EQ(Zorn_AsString(v), +v->v.p);
    EXPECT_EQ(Zorn_StringLen(v), 3);
    EXPECT_EQ(Zorn_AsWString(v), nullptr);
    Zorn_SetWString(ctx, v, U16(u"wide"));
    EXPECT_EQ(Zorn_AsWString(v), +v->v.ws);
    EXPECT_EQ(Zorn_StringLen(v), 0);

    // A NUL-terminated string (length field 0) is measured up to its NUL.
    TObject raw{};
    // raw lives on the stack and points at a literal, so it is never passed to FreeObj.
    raw.type = ZT_STRING;
    raw.v.s = const_cast<char*>("measured");
    EXPECT_EQ(Zorn_StringLen(&raw), 8);
    Zorn_FreeObj(v);
}

}  // namespace
}  // namespace zornkrnl_test
