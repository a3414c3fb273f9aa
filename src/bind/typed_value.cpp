/*
 * Converts a host value (TObject) or an evaluated literal argument (ArgValue) into the BindValue
 * that a typed annotation's code asks for, refusing any conversion that would lose information.
 * TypeCodeOf maps a type name to its code. HostToTypedValue and ArgToTypedValue switch on that
 * code: numbers go through HostNumber and NumberAs, whose IntegerOf and RealOf check ranges, texts
 * go through BytesOf or Utf16Of, and dates go to the date_time helpers. An empty optional means
 * the value's kind does not suit the type, while a value of a suitable kind that does not fit
 * throws ValueRefused.
 */
#include "bind/typed_value.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include <Poco/UnicodeConverter.h>
#include <fmt/format.h>

#include "bind/binder_error.h"
#include "bind/fault_words.h"
#include "plugin/text.h"
#include "result/date_time.h"

namespace dbi {
namespace {

// Built once on first use. Names match exactly and case-sensitively, and code 14 has no name.
// std::less<> lets find() take a string_view without building a string.
const std::map<std::string, int, std::less<>>& TypeNameTable() {
    static const std::map<std::string, int, std::less<>> table = {
        {"i8", 1},   {"u8", 2},   {"i16", 3},  {"u16", 4},   {"i32", 5},   {"u32", 6},
        {"i64", 7},  {"u64", 8},  {"f32", 9},  {"f64", 10},  {"str", 11},  {"wstr", 12},
        {"blob", 13}, {"date", 15}, {"time", 16}, {"datetime", 17},
    };
    return table;
}

// The offset of the first byte that does not belong to well-formed UTF-8
// (overlong forms, surrogates and values past U+10FFFF included), or npos.
std::size_t FirstInvalidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // ASCII is one byte on its own.
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // The second byte's range narrows for four leads: E0 (overlong 3-byte forms), ED
        // (surrogates), F0 (overlong 4-byte forms) and F4 (past U+10FFFF). For example, ED A0 80
        // fails because A0 is above 9F.
        unsigned char low = 0x80, high = 0xBF;  // range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        // A sequence cut off by the end of the text is reported at its lead byte.
        if (i + length > text.size()) return i;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            // Bytes after the second only need to be continuation bytes, 80 to BF.
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return i;
        }
        i += length;
    }
    return std::string::npos;
}

// Text to be widened is UTF-8; a byte that is not would become U+FFFF.
Poco::UTF16String Utf16Of(const std::string& utf8) {
    // Checked before conversion so the refusal can name the byte, e.g. "a\xFF" reports 0xFF at
    // offset 1.
    const std::size_t bad = FirstInvalidUtf8(utf8);
    if (bad != std::string::npos)
        throw ValueRefused(fmt::format("the text is not UTF-8 (byte 0x{:02X} at offset {}) and cannot be widened; "
                                       "pass it as @str or @blob, or fix its encoding",
                                       static_cast<unsigned char>(utf8[bad]), bad));
    Poco::UTF16String wide;
    Poco::UnicodeConverter::convert(utf8, wide);
    return wide;
}

// A host number as it is: integers exactly, reals as doubles.
struct HostNumber {
    bool integral = false;
    Poco::Int64 integer = 0;
    double real = 0;
};

HostNumber NumberOf(const TObject* value) {
    HostNumber n;
    // Callers here reach this only after Zorn_NumberCheck has succeeded, so any type other than
    // the two integer ones is read as a real.
    if (value->type == ZT_INT) {
        n.integral = true;
        n.integer = value->v.i;
    } else if (value->type == ZT_INT64) {
        n.integral = true;
        n.integer = value->v.i64;
    } else {
        n.real = value->v.d;
    }
    return n;
}

std::string NumberText(const HostNumber& n) {
    return n.integral ? std::to_string(n.integer) : fmt::format("{}", n.real);
}

// The number as the integer type T, or refused: out of T's range, or a real
// with a fraction, is never clamped, wrapped or cut.
template <class T>
T IntegerOf(const HostNumber& n, const char* typeName) {
    // 0 for unsigned types and, for example, -128 for Int8.
    constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());
    // 2^bits for unsigned types, 2^(bits-1) for signed ones: exact in a double.
    constexpr double kPastHigh = std::numeric_limits<T>::is_signed ? -kLow
                                                                   : 2.0 * (static_cast<double>(std::numeric_limits<T>::max() / 2) + 1.0);
    bool fits = false;
    if (n.integral) {
        if constexpr (std::numeric_limits<T>::is_signed) {
            fits = n.integer >= static_cast<Poco::Int64>(std::numeric_limits<T>::min()) &&
                   n.integer <= static_cast<Poco::Int64>(std::numeric_limits<T>::max());
        } else {
            // Negative values are refused before the cast to unsigned, e.g. -1 for u8.
            fits = n.integer >= 0 && static_cast<Poco::UInt64>(n.integer) <= std::numeric_limits<T>::max();
        }
        if (fits) return static_cast<T>(n.integer);
    } else if (std::isfinite(n.real) && std::trunc(n.real) == n.real && n.real >= kLow && n.real < kPastHigh) {
        return static_cast<T>(n.real);
    }
    // Unary plus promotes Int8 and UInt8 to int, so the bounds print as numbers rather than
    // characters.
    throw ValueRefused(fmt::format("the number {} does not fit {} ({} to {}{}); give a value in that range, or "
                                   "another type",
                                   NumberText(n), typeName, +std::numeric_limits<T>::min(),
                                   +std::numeric_limits<T>::max(), n.integral ? "" : ", whole numbers only"));
}

template <class T>
T RealOf(const HostNumber& n, const char* typeName) {
    if (n.integral) {
        // An integer is accepted only if it survives the round trip: 16777217 becomes 16777216.0f
        // for f32, the comparison fails, and the value is refused.
        const auto real = static_cast<T>(n.integer);
        if (std::isfinite(real) && static_cast<long double>(real) == static_cast<long double>(n.integer)) return real;
    } else if (!std::isfinite(n.real) || std::fabs(n.real) <= static_cast<double>(std::numeric_limits<T>::max())) {
        return static_cast<T>(n.real);
    }
    throw ValueRefused(fmt::format("the number {} cannot be held exactly as {}; bind it as {}", NumberText(n),
                                   typeName, n.integral ? "i64 or text" : "f64"));
}

// A number of the kind the integer and real codes take, exactly.
std::optional<BindValue> NumberAs(const HostNumber& n, int code) {
    // Codes 1 to 10 only; any other code yields no value.
    switch (code) {
    case 1: return BindValue(IntegerOf<Poco::Int8>(n, "i8"));
    case 2: return BindValue(IntegerOf<Poco::UInt8>(n, "u8"));
    case 3: return BindValue(IntegerOf<Poco::Int16>(n, "i16"));
    case 4: return BindValue(IntegerOf<Poco::UInt16>(n, "u16"));
    case 5: return BindValue(IntegerOf<Poco::Int32>(n, "i32"));
    case 6: return BindValue(IntegerOf<Poco::UInt32>(n, "u32"));
    case 7: return BindValue(IntegerOf<Poco::Int64>(n, "i64"));
    case 8: return BindValue(IntegerOf<Poco::UInt64>(n, "u64"));
    case 9: return BindValue(RealOf<float>(n, "f32"));
    case 10: return BindValue(RealOf<double>(n, "f64"));
    default: return std::nullopt;
    }
}

// The bytes of a host value that passes the string-compatibility check:
// a string's own bytes, a number's text.
std::string BytesOf(const TObject* value) {
    if (Zorn_StringCheckAll(value)) return host_text(value);
    return Zorn_AsString(value);
}

// An unsigned 64-bit value written as decimal digits: the only way a value
// from 2^63 on reaches the binder, since host integers are signed.
std::optional<Poco::UInt64> DecimalDigits(const std::string& text) {
    // UInt64's maximum, 18446744073709551615, has 20 digits. Empty text, signs and spaces are
    // refused.
    if (text.empty() || text.size() > 20) return std::nullopt;
    Poco::UInt64 value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        const Poco::UInt64 digit = static_cast<Poco::UInt64>(c - '0');
        // value*10+digit stays within range exactly when value <= (max-digit)/10.
        // "18446744073709551616" fails here on its last digit.
        if (value > (~Poco::UInt64{0} - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

TObject NumberValue(double number) {
    TObject value{};
    value.type = ZT_REAL;
    value.v.d = number;
    return value;
}

// A host string that borrows `text` (NUL-terminated, not owned).
TObject TextValue(const std::string& text) {
    TObject value{};
    value.type = ZT_STRING;
    // The pointer is only borrowed, so the std::string must outlive every use of the returned
    // object.
    value.v.s = const_cast<char*>(text.c_str());
    value.len = 0;
    return value;
}

}  // namespace

int TypeCodeOf(std::string_view typeName) {
    const auto found = TypeNameTable().find(typeName);
    // AnnotationFault must not return here, because found is end() on this path.
    if (found == TypeNameTable().end()) AnnotationFault("@ should has type", UnknownTypeWords(typeName));
    return found->second;
}

std::optional<BindValue> HostToTypedValue(const TObject* value, int code) {
    // A null host value gives no value and no fault.
    if (value == nullptr) return std::nullopt;
    const bool number = Zorn_NumberCheck(value) != 0;
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
        if (number) return NumberAs(NumberOf(value), code);
        break;
    // u64 also takes decimal digits in a string, because a host integer cannot reach 2^63 or
    // above, e.g. "18446744073709551615".
    case 8:
        if (number) return NumberAs(NumberOf(value), code);
        if (Zorn_StringCheck(value)) {
            if (auto digits = DecimalDigits(host_text(value))) return BindValue(*digits);
        }
        break;
    case 11: if (Zorn_StringCheckCompatible(value)) return BindValue(BytesOf(value)); break;
    case 12:
        // Wide strings are copied unit for unit. Strings and binaries are treated as UTF-8 and
        // widened, and are refused if they are not UTF-8.
        if (value->type == ZT_WSTRING) {
            const uint16_t* units = Zorn_AsWString(value);
            const int32_t length = Zorn_WStringLen(value);
            return BindValue(Poco::UTF16String(reinterpret_cast<const Poco::UTF16Char*>(units), length));
        }
        if (Zorn_StringCheck(value) || value->type == ZT_BINARY) return BindValue(Utf16Of(host_text(value)));
        break;
    case 13:
        if (Zorn_StringCheckCompatible(value)) {
            const std::string bytes = BytesOf(value);
            return BindValue(Blob(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        }
        break;
    case 15: if (auto date = HostToDate(value)) return BindValue(*date); break;
    case 16: if (auto time = HostToExactTime(value)) return BindValue(*time); break;
    case 17: if (auto dateTime = HostToDateTime(value)) return BindValue(*dateTime); break;
    default: break;
    }
    // Only the date codes get a message when conversion fails, and only when DateTextFault returns
    // one; otherwise the result is simply empty. true selects the time form for code 16.
    if (code >= 15 && code <= 17) {
        const std::string fault = DateTextFault(value, code == 16);
        if (!fault.empty()) throw ValueRefused(fault);
    }
    return std::nullopt;
}

// Literal kinds are matched strictly: codes 1 to 6 take only an int32 literal, 7 and 8 only an
// int64 literal, and 9 and 10 only a double. An int32 literal under @i64 therefore gives no value.
std::optional<BindValue> ArgToTypedValue(const ArgValue& value, int code) {
    const auto* i32 = std::get_if<int32_t>(&value);
    const auto* i64 = std::get_if<int64_t>(&value);
    const auto* real = std::get_if<double>(&value);
    const auto* text = std::get_if<std::string>(&value);
    const auto* wide = std::get_if<Poco::UTF16String>(&value);
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        if (i32) return NumberAs(HostNumber{true, *i32, 0}, code);
        break;
    case 7:
    case 8:
        if (i64) return NumberAs(HostNumber{true, *i64, 0}, code);
        break;
    case 9:
    case 10:
        if (real) return NumberAs(HostNumber{false, 0, *real}, code);
        break;
    // Literal texts convert as the same texts held in variables do.
    case 11: if (text) return BindValue(*text); break;
    case 12:
        if (wide) return BindValue(*wide);
        if (text) return BindValue(Utf16Of(*text));
        break;
    case 13:
        if (text) return BindValue(Blob(reinterpret_cast<const unsigned char*>(text->data()), text->size()));
        break;
    case 15:
    case 16:
    case 17:
        // A literal date text converts as the same text held in a variable
        // does (and is refused with the same message when it is no date).
        if (text) {
            // Wraps the text without copying it; *text outlives the call.
            const TObject borrowed = TextValue(*text);
            return HostToTypedValue(&borrowed, code);
        }
        break;
    default: break;
    }
    // Reached when a date literal was not text: numbers are converted through a host real.
    switch (code) {
    case 15: {
        // @date takes a real or int32 literal; any other kind, int64 included, is an annotation
        // fault.
        if (!real && !i32) AnnotationFault("@date should be date type", LiteralKindWords(code, value));
        const TObject number = NumberValue(real ? *real : *i32);
        if (auto date = HostToDate(&number)) return BindValue(*date);
        break;
    }
    case 16:
    case 17: {
        // Time and datetime take only a real literal.
        if (!real) AnnotationFault("@datetime should be datetime type", LiteralKindWords(code, value));
        const TObject number = NumberValue(*real);
        if (code == 16) {
            if (auto time = HostToExactTime(&number)) return BindValue(*time);
        } else if (auto dateTime = HostToDateTime(&number)) {
            return BindValue(*dateTime);
        }
        break;
    }
    default: break;
    }
    return std::nullopt;
}

}  // namespace dbi
