// Expected host values for the result tests: a kind and its contents, and a
// check that names what differs.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <zorn.h>

namespace dbi::test {

// The expected side of a host value. type picks which field counts: i serves both integer kinds,
// bytes serves narrow text and binary, and wide serves only wide text.
struct Expect {
    uint8_t type = ZT_NIL;
    int64_t i = 0;
    double d = 0;
    std::string bytes;   // narrow and byte strings
    std::u16string wide;

    static Expect nil() { return Expect(); }
    static Expect i32(int32_t v) { return make(ZT_INT, v); }
    static Expect i64(int64_t v) { return make(ZT_INT64, v); }
    static Expect real(double v) {
        Expect e = make(ZT_REAL);
        e.d = v;
        return e;
    }
    static Expect text(std::string s) {
        Expect e = make(ZT_STRING);
        e.bytes = std::move(s);
        return e;
    }
    static Expect bin(std::string s) {
        Expect e = make(ZT_BINARY);
        e.bytes = std::move(s);
        return e;
    }
    static Expect wtext(std::u16string s) {
        Expect e = make(ZT_WSTRING);
        e.wide = std::move(s);
        return e;
    }
    // The value a NULL of this kind becomes when NULL is not nil.
    Expect zero() const {
        // Every type without a case here, nil included, falls to empty narrow text.
        switch (type) {
        case ZT_INT: return i32(0);
        case ZT_INT64: return i64(0);
        case ZT_REAL: return real(0);
        case ZT_BINARY: return bin("");
        case ZT_WSTRING: return wtext(u"");
        default: return text("");
        }
    }

private:
    // Fills only type and i. The real and string factories set their own field afterwards.
    static Expect make(uint8_t type, int64_t v = 0) {
        Expect e;
        e.type = type;
        e.i = v;
        return e;
    }
};

// Renders an actual value for failure messages. Binary and wide values show only their lengths.
// Reals print with 17 significant digits so that two different doubles never print alike.
inline std::string Show(const TObject* v) {
    if (v == nullptr) return "(absent)";
    switch (v->type) {
    case ZT_NIL: return "nil";
    case ZT_INT: return "int " + std::to_string(v->v.i);
    case ZT_INT64: return "int64 " + std::to_string(v->v.i64);
    case ZT_REAL: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "real %.17g", v->v.d);
        return buf;
    }
    case ZT_STRING: return "string \"" + std::string(v->v.s, static_cast<std::size_t>(Zorn_StringLen(v))) + "\"";
    case ZT_BINARY: return "bytes[" + std::to_string(v->len) + "]";
    case ZT_WSTRING: return "wide[" + std::to_string(Zorn_WStringLen(v)) + "]";
    case ZT_TABLE: return "table";
    default: return "type " + std::to_string(v->type);
    }
}

// Same wording as the TObject overload, so a failure reads "got X, want Y" in one vocabulary. It
// has no table case.
inline std::string Show(const Expect& want) {
    switch (want.type) {
    case ZT_NIL: return "nil";
    case ZT_INT: return "int " + std::to_string(want.i);
    case ZT_INT64: return "int64 " + std::to_string(want.i);
    case ZT_REAL: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "real %.17g", want.d);
        return buf;
    }
    case ZT_STRING: return "string \"" + want.bytes + "\"";
    case ZT_BINARY: return "bytes[" + std::to_string(want.bytes.size()) + "]";
    case ZT_WSTRING: return "wide[" + std::to_string(want.wide.size()) + "]";
    default: return "type " + std::to_string(want.type);
    }
}

inline ::testing::AssertionResult Matches(const TObject* v, const Expect& want) {
    if (v == nullptr) return ::testing::AssertionFailure() << "absent";
    // Types must match before contents are compared, so i32 5 never matches i64 5.
    if (v->type != want.type)
        return ::testing::AssertionFailure() << "got " << Show(v) << ", want " << Show(want);
    bool same = true;
    switch (want.type) {
    case ZT_INT: same = v->v.i == want.i; break;
    case ZT_INT64: same = v->v.i64 == want.i; break;
    // NaN never equals itself, so two NaNs are counted as the same value here. Infinities compare
    // equal by ==.
    case ZT_REAL: same = v->v.d == want.d || (std::isnan(v->v.d) && std::isnan(want.d)); break;
    case ZT_STRING: same = std::string(v->v.s, static_cast<std::size_t>(Zorn_StringLen(v))) == want.bytes; break;
    case ZT_BINARY:
        same = std::string(static_cast<const char*>(v->v.p), static_cast<std::size_t>(v->len)) == want.bytes;
        break;
    case ZT_WSTRING:
        same = std::u16string(reinterpret_cast<const char16_t*>(Zorn_AsWString(v)),
                              static_cast<std::size_t>(Zorn_WStringLen(v))) == want.wide;
        break;
    // Nil, tables and any other kind compare by type alone.
    default: break;
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << Show(v) << ", want " << Show(want);
}

}  // namespace dbi::test
