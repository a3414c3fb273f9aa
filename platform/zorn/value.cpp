/*
 * Implements the operators scripts apply to host values and the text that print and error messages
 * show for them. Each operator reads the records, throws OpError on a kind it does not accept, and
 * returns a new owning Value. Display and Repr share TableText, which passes a set of open tables
 * down the recursion to stop cycles.
 */
#include "value.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "ast.h"
#include "text.h"

namespace zorn {
namespace {

// Any type other than ZT_INT is read through the 64-bit field, so callers pass integer records
// only.
int64_t AsI64(const TObject* v) { return v->type == ZT_INT ? v->v.i : v->v.i64; }

double AsReal(const TObject* v) { return v->type == ZT_REAL ? v->v.d : static_cast<double>(AsI64(v)); }

bool IsNarrow(const TObject* v) { return v->type == ZT_STRING || v->type == ZT_STROBJ; }

// Integer +, - and * run on uint64_t and are converted back here, so they wrap modulo 2^64 instead
// of overflowing a signed type: INT64_MAX + 1 gives INT64_MIN.
int64_t Wrap(uint64_t u) { return static_cast<int64_t>(u); }

std::string Repr(const TObject* v, std::set<const ZTable*>& open);

constexpr size_t kDigits = 24;  // a 64-bit integer's text with its sign

// The bytes an operand adds to a join: a string's own, an integer's text
// written into `digits`, a real's or a wide string's text kept in `spill`.
std::string_view JoinPiece(const TObject* v, char (&digits)[kDigits], std::string& spill) {
    // The view points into the string's own storage, `digits` or `spill`, so the caller keeps all
    // of them alive while using it; a null string pointer gives an empty view.
    if (IsNarrow(v) || v->type == ZT_BINARY) {
        const char* p = v->type == ZT_BINARY ? static_cast<const char*>(v->v.p) : Zorn_AsString(v);
        return p == nullptr ? std::string_view() : std::string_view(p, static_cast<size_t>(Zorn_StringLen(v)));
    }
    if (IsInteger(v)) {
        const char* end = std::to_chars(digits, digits + kDigits, AsI64(v)).ptr;
        return std::string_view(digits, static_cast<size_t>(end - digits));
    }
    // Reals go through Display, so 2.0 joins as "2.0"; a table gives "attempt to concatenate a
    // table value".
    if (v->type == ZT_WSTRING || IsNumber(v)) {
        spill = Display(v);
        return spill;
    }
    throw OpError("attempt to concatenate " + AKind(v) + " value");
}

bool IsIdentifier(const std::string& s) {
    // Decides whether a table key prints bare: a leading digit, a character other than letters,
    // digits and '_', or a keyword forces the quoted form, e.g. ["end"] or ["1x"].
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    static const std::set<std::string> kKeywords = {"and", "break", "do", "else", "elseif", "end", "false", "for",
                                                    "function", "if", "local", "nil", "not", "or", "return", "then",
                                                    "true", "while"};
    return kKeywords.count(s) == 0;
}

std::string TableText(const ZTable* t, std::set<const ZTable*>& open) {
    // A table already on the current path prints as {...}; it is erased at the end, so a table
    // reached twice by separate paths prints in full both times.
    if (!open.insert(t).second) return "{...}";
    std::vector<std::pair<int32_t, const TObject*>> ints;
    for (int32_t k = 0; k < t->count; ++k) {
        const ZEntry* e = t->entries[k];
        const int32_t key = e->key.v.i;  // a copy: the record is packed
        if (e->key.type == ZT_INT && e->value.type != ZT_NIL) ints.emplace_back(key, &e->value);
    }
    std::sort(ints.begin(), ints.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> parts;
    // Example: keys 0, 1 and 3 give "a, b, [3] = c"; keys 1 and 2 give "[1] = x, [2] = y", since
    // the run never starts.
    int32_t next = 0;  // positional run 0, 1, 2, ... is written without keys
    for (const auto& [key, value] : ints) {
        std::string text = Repr(value, open);
        parts.push_back(key == next ? text : "[" + std::to_string(key) + "] = " + text);
        if (key == next) ++next;
    }
    // Integer keys come from `entries`, other keys from `order`; entries holding nil are skipped
    // in both.
    for (int32_t k = 0; k < t->order_count; ++k) {
        const ZEntry* e = t->order[k];
        if (e->value.type == ZT_NIL) continue;
        std::string key;
        NarrowBytes(&e->key, &key);
        parts.push_back((IsIdentifier(key) ? key : "[" + QuoteBytes(key) + "]") + " = " + Repr(&e->value, open));
    }
    open.erase(t);
    std::string out = "{";
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? ", " : "") + parts[k];
    return out + "}";
}

// The text of a value nested in a table: strings quoted.
std::string Repr(const TObject* v, std::set<const ZTable*>& open) {
    std::string bytes;
    switch (v->type) {
        case ZT_STRING: case ZT_STROBJ: NarrowBytes(v, &bytes); return QuoteBytes(bytes);
        case ZT_BINARY: NarrowBytes(v, &bytes); return "B" + QuoteBytes(bytes);
        case ZT_WSTRING: return "L" + QuoteBytes(Display(v));
        case ZT_TABLE: return TableText(v->v.t, open);
        default: return Display(v);
    }
}

}  // namespace

// A plain record is copied as the kernel copies it: type, payload and
// length, without the source's flags, temporary mark or spare bytes.
Value Value::Copy(const TObject* src) {
    Value v;
    if (src == nullptr) return v;
    if (Plain(*src)) {
        v.obj_.type = src->type;
        v.obj_.v = src->v;
        v.obj_.len = src->len;
    } else {
        // Non-plain records are copied by the kernel into this nil record; a null source stays
        // nil.
        Zorn_CopyObject(nullptr, v.get(), src);
    }
    return v;
}


Value Value::Str(std::string_view bytes) {
    Value v;
    Zorn_SetStringEx(nullptr, v.get(), bytes.data(), static_cast<int32_t>(bytes.size()));
    return v;
}

Value Value::Wide(const std::u16string& units) {
    Value v;
    Zorn_SetWStringEx(nullptr, v.get(), reinterpret_cast<const uint16_t*>(units.data()),
                      static_cast<int32_t>(units.size()));
    return v;
}

Value Value::Bytes(std::string_view bytes) {
    Value v;
    Zorn_SetBin(nullptr, v.get(), bytes.data(), static_cast<int32_t>(bytes.size()));
    return v;
}

// Functions and expressions are plain data to the kernel: nothing to own.
Value Value::Function(const FuncProto* f) {
    Value v;
    v.obj_.type = ZT_FUNCTION;
    v.obj_.v.p = const_cast<FuncProto*>(f);
    return v;
}

Value Value::Expression(ZExpr* e) {
    Value v;
    v.obj_.type = ZT_EXPR;
    v.obj_.v.expr = e;
    return v;
}

std::string KindName(const TObject* v) {
    switch (v->type) {
        case ZT_INT: return "integer";
        case ZT_REAL: return "real";
        case ZT_STRING: case ZT_STROBJ: return "string";
        case ZT_TABLE: return "table";
        case ZT_FUNCTION: return "function";
        case ZT_NIL: return "nil";
        case ZT_BINARY: return "byte string";
        case ZT_EXPR: return "expression";
        case ZT_RAWREF: return "raw reference";
        case ZT_INT64: return "64-bit integer";
        case ZT_WSTRING: return "wide string";
        case ZT_HANDLE: return "handle";
        default: return "value of type " + std::to_string(v->type);
    }
}

std::string AKind(const TObject* v) {
    std::string k = KindName(v);
    // The article follows the first letter: "an integer", "an expression", but "a 64-bit integer".
    return (k.find_first_of("aeiou") == 0 ? "an " : "a ") + k;
}

bool NarrowBytes(const TObject* v, std::string* out) {
    // For anything but narrow or byte strings it returns false and leaves `out` untouched.
    if (!IsNarrow(v) && v->type != ZT_BINARY) return false;
    const char* p = v->type == ZT_BINARY ? static_cast<const char*>(v->v.p) : Zorn_AsString(v);
    int32_t n = Zorn_StringLen(v);
    out->assign(p == nullptr ? "" : p, p == nullptr ? 0 : static_cast<size_t>(n));
    return true;
}

std::u16string WideUnits(const TObject* v) {
    const uint16_t* p = Zorn_AsWString(v);
    if (p == nullptr) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(p), static_cast<size_t>(Zorn_WStringLen(v)));
}

std::string Display(const TObject* v) {
    std::string bytes;
    switch (v->type) {
        case ZT_NIL: return "nil";
        case ZT_INT: case ZT_INT64: return std::to_string(AsI64(v));
        case ZT_REAL: return FormatReal(v->v.d);
        case ZT_STRING: case ZT_STROBJ: case ZT_BINARY: NarrowBytes(v, &bytes); return bytes;
        case ZT_WSTRING: {
            std::u16string w = WideUnits(v);
            return Utf16ToUtf8(w.data(), w.size());
        }
        case ZT_TABLE: {
            std::set<const ZTable*> open;
            return TableText(v->v.t, open);
        }
        case ZT_FUNCTION: return "<function:" + static_cast<const FuncProto*>(v->v.p)->name + ">";
        case ZT_HANDLE: {
            const ZAny* any = Zorn_GetAny(v);
            return "<handle:" + std::string(any != nullptr ? any->type_name : "?") + ">";
        }
        case ZT_EXPR: return "<expression>";
        default: return "<" + KindName(v) + ">";
    }
}

Value Arith(Tok op, const TObject* a, const TObject* b) {
    if (!IsNumber(a) || !IsNumber(b))
        throw OpError("attempt to perform arithmetic on " + AKind(IsNumber(a) ? b : a) + " value");
    // / always takes the real path, so 1 / 2 gives 0.5.
    if (IsInteger(a) && IsInteger(b) && op != Tok::Slash) {
        int64_t x = AsI64(a), y = AsI64(b);
        auto ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
        switch (op) {
            case Tok::Plus: return Value::Int(Wrap(ux + uy));
            case Tok::Minus: return Value::Int(Wrap(ux - uy));
            case Tok::Star: return Value::Int(Wrap(ux * uy));
            default: break;
        }
        if (y == 0) throw OpError("integer division by zero");
        // A divisor of -1 is answered here because INT64_MIN / -1 overflows in C++; the quotient
        // is the wrapped negation and the remainder 0.
        if (y == -1) return Value::Int(op == Tok::Percent ? 0 : Wrap(0 - ux));
        int64_t q = x / y, r = x % y;
        // Example: -7 // 2 truncates to q = -3, r = -1; the signs differ, so q = -4 and r = 1.
        // Likewise 7 % -2 gives -1.
        if (r != 0 && ((r < 0) != (y < 0))) {  // floor, not truncation
            --q;
            r += y;
        }
        return Value::Int(op == Tok::Percent ? r : q);
    }
    double x = AsReal(a), y = AsReal(b);
    switch (op) {
        case Tok::Plus: return Value::Real(x + y);
        case Tok::Minus: return Value::Real(x - y);
        case Tok::Star: return Value::Real(x * y);
        // Real division by zero throws nothing and yields an IEEE infinity or NaN.
        case Tok::Slash: return Value::Real(x / y);
        case Tok::DSlash: return Value::Real(std::floor(x / y));
        // Percent: 5.5 % 2 gives 5.5 - floor(2.75) * 2 = 1.5, and the result takes the divisor's
        // sign.
        default: return Value::Real(x - std::floor(x / y) * y);
    }
}

Value Concat(const TObject* a, const TObject* b) {
    // Both pieces go straight into one buffer, on the stack when they fit,
    // and from there into the result: joining is what loops that build keys
    // and rows do most.
    char digits_a[kDigits], digits_b[kDigits];
    std::string spill_a, spill_b;
    const std::string_view x = JoinPiece(a, digits_a, spill_a);
    const std::string_view y = JoinPiece(b, digits_b, spill_b);
    char small[256];
    std::string large;
    char* out = small;
    if (x.size() + y.size() > sizeof small) {
        large.resize(x.size() + y.size());
        out = large.data();
    }
    // memcpy is skipped for empty pieces, whose data pointer may be null.
    if (!x.empty()) std::memcpy(out, x.data(), x.size());
    if (!y.empty()) std::memcpy(out + x.size(), y.data(), y.size());
    const std::string_view text(out, x.size() + y.size());
    // The result kind: two byte strings stay a byte string, a wide operand makes a wide string,
    // anything else a narrow string, so "ab" .. 12 gives "ab12".
    if (a->type == ZT_BINARY && b->type == ZT_BINARY) return Value::Bytes(text);
    if (a->type != ZT_WSTRING && b->type != ZT_WSTRING) return Value::Str(text);
    std::u16string wide;
    // A byte string holding 0xFF joined with a wide string throws here.
    if (!Utf8ToUtf16(std::string(text), wide)) throw OpError("cannot join a wide string with text that is not UTF-8");
    return Value::Wide(wide);
}

bool Equal(const TObject* a, const TObject* b) {
    if (IsNumber(a) && IsNumber(b))
        return IsInteger(a) && IsInteger(b) ? AsI64(a) == AsI64(b) : AsReal(a) == AsReal(b);
    std::string x, y;
    if (IsNarrow(a) && IsNarrow(b)) return NarrowBytes(a, &x) && NarrowBytes(b, &y) && x == y;
    // From here, differing types are never equal: "1" == 1 is false, and so is a string against a
    // byte string with the same bytes.
    if (a->type != b->type) return false;
    switch (a->type) {
        case ZT_NIL: return true;
        case ZT_BINARY: return NarrowBytes(a, &x) && NarrowBytes(b, &y) && x == y;
        case ZT_WSTRING: return WideUnits(a) == WideUnits(b);
        // Other kinds, tables and handles included, are equal only when they share one payload
        // pointer.
        default: return a->v.p == b->v.p;
    }
}

bool Less(const TObject* a, const TObject* b, bool or_equal) {
    if (IsNumber(a) && IsNumber(b)) {
        if (IsInteger(a) && IsInteger(b)) return or_equal ? AsI64(a) <= AsI64(b) : AsI64(a) < AsI64(b);
        return or_equal ? AsReal(a) <= AsReal(b) : AsReal(a) < AsReal(b);
    }
    std::string x, y;
    if (IsNarrow(a) && IsNarrow(b)) {
        NarrowBytes(a, &x);
        NarrowBytes(b, &y);
        return or_equal ? x <= y : x < y;
    }
    if (a->type == ZT_WSTRING && b->type == ZT_WSTRING)
        return or_equal ? WideUnits(a) <= WideUnits(b) : WideUnits(a) < WideUnits(b);
    // Any other pairing throws, e.g. "attempt to compare integer with string".
    throw OpError("attempt to compare " + KindName(a) + " with " + KindName(b));
}

Value Negate(const TObject* a) {
    // Wraps like Arith: negating INT64_MIN gives INT64_MIN, while -(-2147483648) becomes
    // 2147483648 in a 64-bit record through Value::Int.
    if (IsInteger(a)) return Value::Int(Wrap(0 - static_cast<uint64_t>(AsI64(a))));
    if (a->type == ZT_REAL) return Value::Real(-a->v.d);
    throw OpError("attempt to perform arithmetic on " + AKind(a) + " value");
}

// Tables: how many integer keys 0, 1, 2, ... hold a value.
Value Length(const TObject* a) {
    std::string s;
    // Strings count bytes and wide strings UTF-16 units, so "é" as UTF-8 has length 2.
    if (NarrowBytes(a, &s)) return Value::Int(static_cast<int64_t>(s.size()));
    if (a->type == ZT_WSTRING) return Value::Int(Zorn_WStringLen(a));
    if (a->type != ZT_TABLE) throw OpError("attempt to get the length of " + AKind(a) + " value");
    int32_t n = 0;
    // Counting stops at the first missing or nil key: keys 0, 1 and 3 give 2, and a table starting
    // at key 1 gives 0.
    for (const TObject* e; (e = Zorn_HashGetInt(a->v.t, n)) != nullptr && e->type != ZT_NIL;) ++n;
    return Value::Int(n);
}

}  // namespace zorn
