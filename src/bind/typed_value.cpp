#include "bind/typed_value.h"

#include <cctype>
#include <map>
#include <string>

#include <Poco/UnicodeConverter.h>

#include "bind/binder_error.h"
#include "plugin/text.h"
#include "result/date_time.h"

namespace dbi {
namespace {

const std::map<std::string, int, std::less<>>& TypeNameTable() {
    static const std::map<std::string, int, std::less<>> table = {
        {"i8", 1},   {"u8", 2},   {"i16", 3},  {"u16", 4},   {"i32", 5},   {"u32", 6},
        {"i64", 7},  {"u64", 8},  {"f32", 9},  {"f64", 10},  {"str", 11},  {"wstr", 12},
        {"blob", 13}, {"date", 15}, {"time", 16}, {"datetime", 17},
    };
    return table;
}

Poco::UTF16String Utf16Of(const std::string& utf8) {
    Poco::UTF16String wide;
    Poco::UnicodeConverter::convert(utf8, wide);
    return wide;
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
    if (text.empty() || text.size() > 20) return std::nullopt;
    Poco::UInt64 value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        const Poco::UInt64 digit = static_cast<Poco::UInt64>(c - '0');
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

}  // namespace

int TypeCodeOf(std::string_view typeName) {
    const auto found = TypeNameTable().find(typeName);
    if (found == TypeNameTable().end()) BinderError("@ should has type");
    return found->second;
}

std::optional<BindValue> HostToTypedValue(const TObject* value, int code) {
    if (value == nullptr) return std::nullopt;
    const bool number = Zorn_NumberCheck(value) != 0;
    switch (code) {
    case 1: if (number) return BindValue(static_cast<Poco::Int8>(Zorn_AsInt(value))); break;
    case 2: if (number) return BindValue(static_cast<Poco::UInt8>(Zorn_AsInt(value))); break;
    case 3: if (number) return BindValue(static_cast<Poco::Int16>(Zorn_AsInt(value))); break;
    case 4: if (number) return BindValue(static_cast<Poco::UInt16>(Zorn_AsInt(value))); break;
    case 5: if (number) return BindValue(static_cast<Poco::Int32>(Zorn_AsInt(value))); break;
    case 6:
        if (number) return BindValue(static_cast<Poco::UInt32>(Zorn_AsInt64(value)));
        break;
    case 7: if (number) return BindValue(static_cast<Poco::Int64>(Zorn_AsInt64(value))); break;
    case 8:
        if (number) return BindValue(static_cast<Poco::UInt64>(Zorn_AsInt64(value)));
        if (Zorn_StringCheck(value)) {
            if (auto digits = DecimalDigits(host_text(value))) return BindValue(*digits);
        }
        break;
    case 9: if (number) return BindValue(static_cast<float>(Zorn_AsDouble(value))); break;
    case 10: if (number) return BindValue(Zorn_AsDouble(value)); break;
    case 11: if (Zorn_StringCheckCompatible(value)) return BindValue(BytesOf(value)); break;
    case 12:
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
    case 16: if (auto time = HostToTime(value)) return BindValue(*time); break;
    case 17: if (auto dateTime = HostToDateTime(value)) return BindValue(*dateTime); break;
    default: break;
    }
    return std::nullopt;
}

std::optional<BindValue> ArgToTypedValue(const ArgValue& value, int code) {
    const auto* i32 = std::get_if<int32_t>(&value);
    const auto* i64 = std::get_if<int64_t>(&value);
    const auto* real = std::get_if<double>(&value);
    const auto* text = std::get_if<std::string>(&value);
    const auto* wide = std::get_if<Poco::UTF16String>(&value);
    switch (code) {
    case 1: if (i32) return BindValue(static_cast<Poco::Int8>(*i32)); break;
    case 2: if (i32) return BindValue(static_cast<Poco::UInt8>(*i32)); break;
    case 3: if (i32) return BindValue(static_cast<Poco::Int16>(*i32)); break;
    case 4: if (i32) return BindValue(static_cast<Poco::UInt16>(*i32)); break;
    case 5: if (i32) return BindValue(static_cast<Poco::Int32>(*i32)); break;
    case 6: if (i32) return BindValue(static_cast<Poco::UInt32>(*i32)); break;
    case 7: if (i64) return BindValue(static_cast<Poco::Int64>(*i64)); break;
    case 8: if (i64) return BindValue(static_cast<Poco::UInt64>(*i64)); break;
    case 9: if (real) return BindValue(static_cast<float>(*real)); break;
    case 10: if (real) return BindValue(*real); break;
    // Literal texts convert as the same texts held in variables do.
    case 11: if (text) return BindValue(*text); break;
    case 12:
        if (wide) return BindValue(*wide);
        if (text) return BindValue(Utf16Of(*text));
        break;
    case 13:
        if (text) return BindValue(Blob(reinterpret_cast<const unsigned char*>(text->data()), text->size()));
        break;
    case 15: {
        if (!real && !i32) BinderError("@date should be date type");
        const TObject number = NumberValue(real ? *real : *i32);
        if (auto date = HostToDate(&number)) return BindValue(*date);
        break;
    }
    case 16:
    case 17: {
        if (!real) BinderError("@datetime should be datetime type");
        const TObject number = NumberValue(*real);
        if (code == 16) {
            if (auto time = HostToTime(&number)) return BindValue(*time);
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
