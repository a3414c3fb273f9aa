#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <Poco/Data/Date.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/Exception.h>
#include <Poco/UTFString.h>
#include <Poco/UUID.h>
#include <zorn.h>

#include "result/column_type.h"
#include "result/column_value.h"

namespace dbi {
namespace {

// What a host value should be: its kind and its contents.
struct Host {
    uint8_t type = ZT_NIL;
    int64_t i = 0;
    double d = 0;
    std::string bytes;       // narrow and byte strings
    std::u16string wide;

    static Host make(uint8_t type) {
        Host h;
        h.type = type;
        return h;
    }
    static Host nil() { return make(ZT_NIL); }
    static Host i32(int32_t v) { Host h = make(ZT_INT); h.i = v; return h; }
    static Host i64(int64_t v) { Host h = make(ZT_INT64); h.i = v; return h; }
    static Host real(double v) { Host h = make(ZT_REAL); h.d = v; return h; }
    static Host text(std::string s) { Host h = make(ZT_STRING); h.bytes = std::move(s); return h; }
    static Host bin(std::string s) { Host h = make(ZT_BINARY); h.bytes = std::move(s); return h; }
    static Host wtext(std::u16string s) { Host h = make(ZT_WSTRING); h.wide = std::move(s); return h; }
};

std::string describe(const TObject& v) {
    switch (v.type) {
    case ZT_NIL: return "nil";
    case ZT_INT: return "int " + std::to_string(v.v.i);
    case ZT_INT64: return "int64 " + std::to_string(v.v.i64);
    case ZT_REAL: return "real " + std::to_string(v.v.d);
    case ZT_STRING: return "string[" + std::to_string(Zorn_StringLen(&v)) + "] " + std::string(v.v.s, Zorn_StringLen(&v));
    case ZT_BINARY: return "bytes[" + std::to_string(v.len) + "]";
    case ZT_WSTRING: return "wide[" + std::to_string(Zorn_WStringLen(&v)) + "]";
    default: return "type " + std::to_string(v.type);
    }
}

void expect_host(const TObject& v, const Host& want) {
    ASSERT_EQ(v.type, want.type) << describe(v);
    switch (want.type) {
    case ZT_INT: EXPECT_EQ(+v.v.i, want.i); break;
    case ZT_INT64: EXPECT_EQ(+v.v.i64, want.i); break;
    case ZT_REAL: EXPECT_EQ(+v.v.d, want.d); break;
    case ZT_STRING:
        EXPECT_EQ(std::string(v.v.s, static_cast<std::size_t>(Zorn_StringLen(&v))), want.bytes);
        break;
    case ZT_BINARY:
        EXPECT_EQ(std::string(static_cast<const char*>(v.v.p), static_cast<std::size_t>(v.len)), want.bytes);
        break;
    case ZT_WSTRING:
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(Zorn_AsWString(&v)),
                                 static_cast<std::size_t>(Zorn_WStringLen(&v))),
                  want.wide);
        break;
    default: break;
    }
}

struct Settings {
    bool nullAsNil = true;
    bool wide = false;
    std::string from, to;
};

Poco::UTF16String utf16(const std::u16string& s) {
    return Poco::UTF16String(reinterpret_cast<const Poco::UTF16Char*>(s.data()), s.size());
}

const std::string kZhongUtf8 = "\xE4\xB8\xAD";  // 中
const std::string kZhongGb = "\xD6\xD0";
const std::u16string kZhongWide = u"\u4E2D";
const char* kUuidText = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

struct Case {
    const char* what;
    int code;
    Poco::Dynamic::Var value;
    Settings settings;
    Host expected;
};

class ColumnValue : public ::testing::Test {
protected:
    void SetUp() override { Zorn_GetStats(&before_); }
    void TearDown() override {
        ZornStats after{};
        Zorn_GetStats(&after);
        EXPECT_EQ(after.heap_blocks, before_.heap_blocks);
        EXPECT_EQ(after.tables, before_.tables);
    }

    static void run(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            TObject dest{};
            dest.type = ZT_NIL;
            Zorn_SetInt(nullptr, &dest, 77);  // overwritten, never kept
            ColumnValueToHost(nullptr, c.code, c.value, &dest, c.settings.nullAsNil, c.settings.wide, c.settings.from,
                              c.settings.to);
            expect_host(dest, c.expected);
            Zorn_FreeObjectContent(&dest);
        }
    }

    ZornStats before_{};
};

TEST_F(ColumnValue, EveryTypeCode) {
    const Settings wide{true, true, "", ""};
    const Settings gbk{true, false, "UTF-8", "GBK"};
    const Settings gbkWide{true, true, "UTF-8", "GBK"};
    run({
        {"bool", kBool, true, {}, Host::i32(1)},
        {"bool false", kBool, false, {}, Host::i32(0)},
        {"i8 sign-extended", kInt8, Poco::Int8(-5), {}, Host::i32(-5)},
        {"u8 zero-extended", kUInt8, Poco::UInt8(250), {}, Host::i32(250)},
        {"i16", kInt16, Poco::Int16(-30000), {}, Host::i32(-30000)},
        {"u16", kUInt16, Poco::UInt16(65000), {}, Host::i32(65000)},
        {"i32", kInt32, std::numeric_limits<Poco::Int32>::min(), {}, Host::i32(std::numeric_limits<int32_t>::min())},
        {"u32 above 2^31 arrives negative", kUInt32, Poco::UInt32(4294967295u), {}, Host::i32(-1)},
        {"i64", kInt64, Poco::Int64(5000000000), {}, Host::i64(5000000000)},
        {"u64 above 2^63 arrives negative", kUInt64, std::numeric_limits<Poco::UInt64>::max(), {}, Host::i64(-1)},
        {"f32 widened", kFloat, 1.5f, {}, Host::real(1.5)},
        {"f64", kDouble, 0.1, {}, Host::real(0.1)},
        {"text, bytes unconverted", kString, kZhongUtf8, {}, Host::text(kZhongUtf8)},
        {"text keeps NUL bytes", kString, std::string("a\0b", 3), {}, Host::text(std::string("a\0b", 3))},
        {"text converted between sets", kString, kZhongUtf8, gbk, Host::text(kZhongGb)},
        {"text wide", kString, std::string("abc"), wide, Host::wtext(u"abc")},
        {"text converted, then wide", kString, kZhongUtf8, gbkWide, Host::wtext(kZhongWide)},
        {"text with an unknown set stays", kString, kZhongUtf8, {true, false, "UTF-8", "NO-SUCH-SET"},
         Host::text(kZhongUtf8)},
        {"wide text narrow", kWString, utf16(kZhongWide), {}, Host::text(kZhongGb)},
        {"wide text wide", kWString, utf16(kZhongWide), wide, Host::wtext(kZhongWide)},
        {"blob", kBlob, Poco::Data::BLOB(reinterpret_cast<const unsigned char*>("\0\1\2"), 3), {},
         Host::bin(std::string("\0\1\2", 3))},
        {"clob never converted, never wide", kClob, Poco::Data::CLOB(std::string("x\0y", 3)), gbkWide,
         Host::text(std::string("x\0y", 3))},
        {"date", kDate, Poco::Data::Date(2024, 2, 29), {}, Host::real(45351)},
        {"time drops sub-seconds", kTime, Poco::Data::Time(10, 20, 30), {}, Host::real(Zr_EncodeTime(10, 20, 30, 0))},
        {"date-time drops microseconds", kDateTime, Poco::DateTime(2024, 2, 29, 10, 11, 12, 345, 678), {},
         Host::real(Zr_EncodeDateTime(2024, 2, 29, 10, 11, 12, 345))},
        {"uuid upper-cased", kUuid, Poco::UUID(kUuidText), {}, Host::text("6BA7B810-9DAD-11D1-80B4-00C04FD430C8")},
        {"uuid wide", kUuid, Poco::UUID(kUuidText), wide, Host::wtext(u"6BA7B810-9DAD-11D1-80B4-00C04FD430C8")},
        {"unknown as text", kUnknown, std::string("x"), {}, Host::text("x")},
        {"unknown wide", 42, std::string("x"), wide, Host::wtext(u"x")},
    });
}

TEST_F(ColumnValue, NullIsNilOrTheZeroValueOfItsType) {
    const Poco::Dynamic::Var null;
    const Settings zero{false, false, "", ""};
    const Settings zeroWide{false, true, "", ""};
    std::vector<Case> cases;
    for (int code = 0; code <= 20; ++code) cases.push_back({"nil", code, null, {}, Host::nil()});
    const std::vector<Case> zeros = {
        {"bool", kBool, null, zero, Host::i32(0)},       {"i8", kInt8, null, zero, Host::i32(0)},
        {"u8", kUInt8, null, zero, Host::i32(0)},        {"i16", kInt16, null, zero, Host::i32(0)},
        {"u16", kUInt16, null, zero, Host::i32(0)},      {"i32", kInt32, null, zero, Host::i32(0)},
        {"u32", kUInt32, null, zero, Host::i32(0)},      {"i64", kInt64, null, zero, Host::i64(0)},
        {"u64", kUInt64, null, zero, Host::i64(0)},      {"f32", kFloat, null, zero, Host::real(0)},
        {"f64", kDouble, null, zero, Host::real(0)},     {"str", kString, null, zero, Host::text("")},
        {"str wide", kString, null, zeroWide, Host::wtext(u"")},
        {"wstr", kWString, null, zero, Host::text("")},  {"wstr wide", kWString, null, zeroWide, Host::wtext(u"")},
        {"blob", kBlob, null, zeroWide, Host::bin("")},  {"clob", kClob, null, zeroWide, Host::text("")},
        {"date", kDate, null, zero, Host::real(0)},      {"time", kTime, null, zero, Host::real(0)},
        {"datetime", kDateTime, null, zero, Host::real(0)},
        {"uuid", kUuid, null, zero, Host::text("")},     {"uuid wide", kUuid, null, zeroWide, Host::wtext(u"")},
        {"unknown", kUnknown, null, zero, Host::text("")},
    };
    cases.insert(cases.end(), zeros.begin(), zeros.end());
    run(cases);
}

TEST_F(ColumnValue, AValueOfAnotherTypeIsTheDataLayersBadCast) {
    TObject dest{};
    dest.type = ZT_NIL;
    try {
        ColumnValueToHost(nullptr, kInt32, Poco::Dynamic::Var(std::string("12")), &dest, true, false, "", "");
        FAIL() << "no exception";
    } catch (const Poco::BadCastException& e) {
        EXPECT_NE(e.message().find("Can not convert"), std::string::npos) << e.message();
    }
    EXPECT_THROW(ColumnValueToHost(nullptr, kDate, Poco::Dynamic::Var(45000.0), &dest, true, false, "", ""),
                 Poco::BadCastException);
    Zorn_FreeObjectContent(&dest);
}

TEST(ColumnTypes, Names) {
    const char* names[] = {"bool", "i8",  "u8",   "i16",  "u16",  "i32",  "u32",      "i64",  "u64",    "f32",
                           "f64",  "str", "wstr", "blob", "clob", "date", "time", "datetime", "uuid", "unknown"};
    for (int code = 0; code < 20; ++code) EXPECT_STREQ(column_type_name(code), names[code]) << code;
    EXPECT_STREQ(column_type_name(20), "unknown");
    EXPECT_STREQ(column_type_name(-1), "unknown");
}

}  // namespace
}  // namespace dbi
