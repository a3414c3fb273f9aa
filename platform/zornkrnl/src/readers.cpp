// Readers: numbers and text out of any value.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "kernel.h"

namespace zornkrnl {
namespace {

// The text form of non-string values lives here until the next call on the thread.
thread_local std::string t_text;

std::size_t wide_units(const TObject* v) {
    if (v->v.ws == nullptr) return 0;
    // A positive len counts the terminator: len 4 means 3 units. Otherwise the units are counted
    // up to the first zero.
    if (v->len > 0) return static_cast<std::size_t>(v->len - 1);
    std::size_t n = 0;
    while (v->v.ws[n] != 0) ++n;
    return n;
}

// Text of any string kind, wide strings as ASCII digits and signs only.
bool number_text(const TObject* v, std::string* out) {
    std::string_view bytes;
    if (narrow_bytes(v, &bytes)) {
        out->assign(bytes);
        return true;
    }
    if (v->type == ZT_WSTRING) {
        out->clear();
        const std::size_t n = wide_units(v);
        // A non-ASCII unit becomes '?', so parsing stops there: "12" followed by a CJK digit reads
        // as 12.
        for (std::size_t i = 0; i < n; ++i) out->push_back(v->v.ws[i] < 0x80 ? static_cast<char>(v->v.ws[i]) : '?');
        return true;
    }
    return false;
}

// A string parsed as a number: an integer when the whole text is one,
// else a real; text that is no number gives 0.
struct Parsed {
    bool integral = true;
    int64_t i = 0;
    double d = 0;
};

// strtoll is tried first, and trailing spaces or tabs are allowed after it: " 42\t" is the integer
// 42. "4.5" stops at the dot and "1e3" at the 'e', so both go on to strtod as reals. An integer
// past int64 range sets ERANGE and is read as a real instead, which Zorn_AsInt64 then saturates.
Parsed parse_number(const std::string& text) {
    Parsed p;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long i = std::strtoll(begin, &end, 10);
    if (end != begin && errno == 0) {
        while (*end == ' ' || *end == '\t') ++end;
        if (*end == '\0') {
            p.i = i;
            p.d = static_cast<double>(i);
            return p;
        }
    }
    p.integral = false;
    double d = std::strtod(begin, &end);
    // strtod keeps a leading number and ignores the rest: "3.5kg" gives 3.5, "abc" gives 0.
    p.d = end == begin ? 0.0 : d;
    return p;
}

template <typename Int>
Int saturate(double d) {
    if (std::isnan(d)) return 0;
    // int64 max as a double rounds up to 2^63, so >= also catches exactly 2^63 before the cast
    // could overflow.
    if (d <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (d >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(d);
}

std::string real_text(double d) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", d);
    // 15 digits suffice for most values (0.1 prints "0.1"); otherwise 17 digits are used, which
    // give the same double back when read: 0.1 + 0.2 prints "0.30000000000000004".
    if (std::strtod(buffer, nullptr) != d) std::snprintf(buffer, sizeof buffer, "%.17g", d);
    return buffer;
}

std::string address_text(const char* kind, const void* p) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s: %p", kind, p);
    return buffer;
}

}  // namespace
}  // namespace zornkrnl

using namespace zornkrnl;

extern "C" {

// Strings of any kind are parsed; nil, tables, handles and other kinds give 0.
ZORN_API int64_t Zorn_AsInt64(const TObject* v) {
    if (v == nullptr) return 0;
    switch (v->type) {
    case ZT_INT: return v->v.i;
    case ZT_INT64: return v->v.i64;
    case ZT_REAL: return saturate<int64_t>(v->v.d);
    default: break;
    }
    std::string text;
    if (!number_text(v, &text)) return 0;
    const Parsed p = parse_number(text);
    return p.integral ? p.i : saturate<int64_t>(p.d);
}

// INT64 values and parsed strings are clamped: 5000000000 gives 2147483647, and a real 3e9
// saturates the same way.
ZORN_API int32_t Zorn_AsInt(const TObject* v) {
    if (v == nullptr) return 0;
    if (v->type == ZT_INT) return v->v.i;
    if (v->type == ZT_REAL) return saturate<int32_t>(v->v.d);
    const int64_t i = Zorn_AsInt64(v);
    if (i < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (i > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(i);
}

ZORN_API double Zorn_AsDouble(const TObject* v) {
    if (v == nullptr) return 0;
    switch (v->type) {
    case ZT_INT: return v->v.i;
    case ZT_INT64: return static_cast<double>(v->v.i64);
    case ZT_REAL: return v->v.d;
    default: break;
    }
    std::string text;
    if (!number_text(v, &text)) return 0;
    return parse_number(text).d;
}

// Every other kind counts as true, strings included, whatever their text, even "" or "0".
ZORN_API int Zorn_AsBool(const TObject* v) {
    if (v == nullptr) return 0;
    switch (v->type) {
    case ZT_NIL: return 0;
    case ZT_INT: return v->v.i != 0;
    case ZT_INT64: return v->v.i64 != 0;
    case ZT_REAL: return v->v.d != 0.0;
    default: return 1;
    }
}

// String kinds return the value's own text; every other kind returns t_text, which the next call
// on the same thread overwrites.
ZORN_API const char* Zorn_AsString(const TObject* v) {
    if (v == nullptr) return "";
    switch (v->type) {
    case ZT_STRING: return v->v.s != nullptr ? v->v.s : "";
    case ZT_STROBJ: return v->v.so != nullptr ? v->v.so->text : "";
    case ZT_BINARY: return v->v.p != nullptr ? static_cast<const char*>(v->v.p) : "";
    case ZT_WSTRING: t_text = wide_to_host_narrow(v->v.ws, wide_units(v)); break;
    case ZT_INT: t_text = std::to_string(v->v.i); break;
    case ZT_INT64: t_text = std::to_string(v->v.i64); break;
    case ZT_REAL: t_text = real_text(v->v.d); break;
    case ZT_NIL: t_text = "nil"; break;
    case ZT_TABLE: t_text = address_text("table", v->v.t); break;
    case ZT_HANDLE:
        t_text = address_text(v->v.any != nullptr && v->v.any->type_name != nullptr ? v->v.any->type_name : "handle",
                              v->v.any);
        break;
    case ZT_FUNCTION: t_text = address_text("function", v->v.p); break;
    case ZT_EXPR: t_text = address_text("expression", v->v.p); break;
    case ZT_RAWREF: t_text = address_text("reference", v->v.p); break;
    default: t_text = address_text("value", v->v.p); break;
    }
    return t_text.c_str();
}

// No conversion: every kind but wide strings gives null.
ZORN_API const uint16_t* Zorn_AsWString(const TObject* v) {
    return v != nullptr && v->type == ZT_WSTRING ? v->v.ws : nullptr;
}

// Only narrow kinds are measured; wide strings and numbers give 0.
ZORN_API int32_t Zorn_StringLen(const TObject* v) {
    std::string_view bytes;
    if (v == nullptr || !narrow_bytes(v, &bytes)) return 0;
    return static_cast<int32_t>(bytes.size());
}

ZORN_API int32_t Zorn_WStringLen(const TObject* v) {
    if (v == nullptr || v->type != ZT_WSTRING) return 0;
    return static_cast<int32_t>(wide_units(v));
}

}  // extern "C"
