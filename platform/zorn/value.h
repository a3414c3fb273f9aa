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
    Value& operator=(Value&& o) noexcept;
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    ~Value() {
        if (!Plain(obj_)) Zorn_FreeObjectContent(&obj_);
    }

    static Value Copy(const TObject* src);
    static Value Int(int64_t i);  // 32-bit when it fits, else 64-bit
    static Value Real(double d);
    static Value Str(std::string_view bytes);
    static Value Wide(const std::u16string& units);
    static Value Bytes(std::string_view bytes);
    static Value Function(const FuncProto* f);
    static Value Expression(ZExpr* e);

    TObject* get() { return &obj_; }
    const TObject* get() const { return &obj_; }
    uint8_t type() const { return obj_.type; }
    // Hands the record over; this value is nil afterwards.
    TObject Release();

    static void Clear(TObject& o);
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
void Store(TObject* dst, Value v);

// Kind names for messages: "nil", "integer", "string", "table", ...
std::string KindName(const TObject* v);
// The kind with its article: "a nil", "an integer".
std::string AKind(const TObject* v);
bool Truthy(const TObject* v);
bool IsInteger(const TObject* v);  // 0 or 20
bool IsNumber(const TObject* v);   // 0, 1 or 20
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
