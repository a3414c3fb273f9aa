// Script values are host values (TObject).  A Value owns one and releases
// what it holds when it goes; copies go through the kernel, so strings are
// copied and tables and handles gain a reference.
//
// The operators below report misuse by throwing OpError with a message and
// no location; the interpreter adds file and line.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <zorn.h>

#include "lexer.h"

namespace zorn {

struct FuncProto;

struct OpError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Value {
public:
    Value() { Clear(obj_); }
    Value(Value&& o) noexcept : obj_(o.obj_) { Clear(o.obj_); }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            if (!Plain(obj_)) Zorn_FreeObjectContent(&obj_);
            obj_ = o.obj_;
            Clear(o.obj_);
        }
        return *this;
    }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    ~Value() {
        if (!Plain(obj_)) Zorn_FreeObjectContent(&obj_);
    }

    static Value Copy(const TObject* src);
    // The same records Zorn_SetInt, Zorn_SetInt64 and Zorn_SetReal write.
    static Value Int(int64_t i) {  // 32-bit when it fits, else 64-bit
        Value v;
        if (i >= INT32_MIN && i <= INT32_MAX) {
            v.obj_.type = ZT_INT;
            v.obj_.v.i = static_cast<int32_t>(i);
        } else {
            v.obj_.type = ZT_INT64;
            v.obj_.v.i64 = i;
        }
        return v;
    }
    static Value Real(double d) {
        Value v;
        v.obj_.type = ZT_REAL;
        v.obj_.v.d = d;
        return v;
    }
    static Value Str(std::string_view bytes);
    static Value Wide(const std::u16string& units);
    static Value Bytes(std::string_view bytes);
    static Value Function(const FuncProto* f);
    static Value Expression(ZExpr* e);

    TObject* get() { return &obj_; }
    const TObject* get() const { return &obj_; }
    uint8_t type() const { return obj_.type; }
    // Hands the record over; this value is nil afterwards.
    TObject Release() {
        TObject t = obj_;
        Clear(obj_);
        return t;
    }

    static void Clear(TObject& o) { o = TObject{ZT_NIL, {0}, 0, 0, {0, 0, 0}, 0}; }
    // Numbers and nil own nothing, so there is nothing for the kernel to copy
    // or release: the runner handles their records itself and skips the call
    // for the values a loop makes most.
    static bool Plain(const TObject& o) {
        return o.type == ZT_NIL || o.type == ZT_INT || o.type == ZT_INT64 || o.type == ZT_REAL;
    }

private:
    TObject obj_;
};

// Moves `v` into a variable or table element, releasing what was there.
inline void Store(TObject* dst, Value v) {
    TObject t = v.Release();
    t.temp = dst->temp;
    if (!Value::Plain(*dst)) Zorn_FreeObjectContent(dst);
    *dst = t;
}

// Kind names for messages: "nil", "integer", "string", "table", ...
std::string KindName(const TObject* v);
// The kind with its article: "a nil", "an integer".
std::string AKind(const TObject* v);
inline bool Truthy(const TObject* v) {
    switch (v->type) {
        case ZT_NIL: return false;
        case ZT_INT: return v->v.i != 0;
        case ZT_INT64: return v->v.i64 != 0;
        case ZT_REAL: return v->v.d != 0.0;
        default: return true;
    }
}
inline bool IsInteger(const TObject* v) { return v->type == ZT_INT || v->type == ZT_INT64; }  // 0 or 20
inline bool IsNumber(const TObject* v) { return IsInteger(v) || v->type == ZT_REAL; }         // 0, 1 or 20
// The bytes of a narrow string (2, 6) or byte string (11).
bool NarrowBytes(const TObject* v, std::string* out);
std::u16string WideUnits(const TObject* v);  // type 24

// print's text: strings as their bytes, wide strings as UTF-8, tables in
// constructor syntax (integer keys ascending, then string keys in insertion
// order), handles as <handle:TYPE>.
std::string Display(const TObject* v);

Value Arith(Tok op, const TObject* a, const TObject* b);  // + - * / // %
Value Concat(const TObject* a, const TObject* b);
bool Equal(const TObject* a, const TObject* b);
bool Less(const TObject* a, const TObject* b, bool or_equal);
Value Negate(const TObject* a);
Value Length(const TObject* a);

}  // namespace zorn
