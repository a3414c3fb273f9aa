/*
 * Delivers each data-layer value into a host value, with one overload per C++ type and
 * HostValueRules saying where the value goes and how text and times arrive. The dynamic-value
 * overload dispatches by exact held type to these overloads. When no listed type matches, it falls
 * back on whether the value is an integer, numeric or text. Narrow text passes through TextToHost
 * and set_text, which convert character sets or widen UTF-8 as the rules ask. Dates are checked
 * against the years a host date number holds before they are encoded, and every refusal goes
 * through RefuseForHost, so all messages share one form.
 */
#include "result/host_value.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <typeinfo>

#include <Poco/Data/DataException.h>
#include <Poco/String.h>
#include <Poco/UTF8Encoding.h>
#include <fmt/format.h>

#include "plugin/charset.h"
#include "plugin/text.h"
#include "result/date_time.h"

namespace dbi {
namespace {

// Text and binary lengths are handed to the host as 32-bit counts.
int32_t length_of(std::size_t n) { return static_cast<int32_t>(n); }

void set_narrow(ZContext* ctx, TObject* dest, std::string_view text) {
    Zorn_SetStringEx(ctx, dest, text.data(), length_of(text.size()));
}

void set_wide(ZContext* ctx, TObject* dest, std::u16string_view text) {
    Zorn_SetWStringEx(ctx, dest, reinterpret_cast<const uint16_t*>(text.data()), length_of(text.size()));
}

// Walks one sequence at a time, and the lead byte fixes its length: 1 below 80, 2 for C2..DF, 3
// for E0..EF and 4 for F0..F4. Leads 80..C1 and F5 and above fail at once, and Poco's isLegal
// checks the rest. For example, "\xC3\xA9" passes as one 2-byte sequence, while a lone trailing
// "\xC3" fails because i + 2 exceeds the size. Empty text passes.
bool is_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = bytes[i];
        const std::size_t n =
            lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
        if (n == 0 || i + n > text.size() || !Poco::UTF8Encoding::isLegal(bytes + i, static_cast<int>(n)))
            return false;
        i += n;
    }
    return true;
}

// Text as the database delivered it, UTF-8, delivered narrow byte for byte
// or widened as UTF-8.  Bytes that are no UTF-8 (SQLite keeps any bytes in
// a text) cannot be widened, and the conversion would give an empty string.
void set_text(ZContext* ctx, TObject* dest, std::string_view utf8, const HostValueRules& rules) {
    // Without `wide`, the bytes go out narrow unchanged, whether or not they are UTF-8.
    if (!rules.wide) {
        set_narrow(ctx, dest, utf8);
        return;
    }
    if (!is_utf8(utf8))
        throw Poco::Data::DataException(fmt::format(
            "{}: its text is not UTF-8, so @unicode cannot widen it; read it without @unicode, or name its "
            "character set with @encoding",
            rules.name));
    set_wide(ctx, dest, utf8_to_wide(utf8));
}

// The dates a host date number holds; the host's encoders give 0.0 for any
// other, which a script cannot tell from 1899-12-30.
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

// Only the year is checked. A year of 0 or 10000 is refused with the rules' name, whatever the
// month and day.
void check_host_year(const HostValueRules& rules, int year, int month, int day) {
    if (year >= kFirstYear && year <= kLastYear) return;
    RefuseForHost(rules, fmt::format("the date {:04}-{:02}-{:02} is outside the years {} to {} that a host date "
                                     "number holds",
                                     year, month, day, kFirstYear, kLastYear));
}

// Values that fit in 32 bits become host ints and others become 64-bit integers; for example,
// 2147483648 (2^31) goes to Zorn_SetInt64.
void set_integer(ZContext* ctx, TObject* dest, int64_t n) {
    if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
        Zorn_SetInt(ctx, dest, static_cast<int32_t>(n));
    else
        Zorn_SetInt64(ctx, dest, n);
}

template <class T>
bool holds(const Poco::Dynamic::Var& value) {
    return value.type() == typeid(T);
}

// Delivers `value` as T when it holds one.
template <class T>
bool deliver_as(ZContext* ctx, TObject* dest, const Poco::Dynamic::Var& value, const HostValueRules& rules) {
    if (!holds<T>(value)) return false;
    ValueToHost(ctx, dest, value.extract<T>(), rules);
    return true;
}

template <class... T>
bool deliver_any(ZContext* ctx, TObject* dest, const Poco::Dynamic::Var& value, const HostValueRules& rules) {
    // The fold stops at the first type the value holds exactly, so at most one delivery runs; it
    // gives false when none matches.
    return (deliver_as<T>(ctx, dest, value, rules) || ...);
}

}  // namespace

HostValueRules HostValueRules::Column(const std::string& column) {
    // Column rules keep the defaults: narrow text, no character set conversion, and times as day
    // fractions.
    HostValueRules rules;
    rules.name = "column " + column;
    rules.instead = "select it as text";
    return rules;
}

// Values filled by the binder (typed targets, out parameters): a time of
// day arrives as its text, and wide text stays wide.
HostValueRules HostValueRules::Binder(const std::string& name, const std::string& instead) {
    HostValueRules rules;
    rules.name = name;
    rules.instead = instead;
    rules.keepWide = true;
    rules.time = TimeForm::Text;
    return rules;
}

HostValueRules HostValueRules::Target(const std::string& target) {
    return Binder(target, "select it as text, or declare the target @@str");
}

HostValueRules HostValueRules::Parameter(const std::string& parameter) {
    return Binder(parameter, "bind it as @str");
}

void RefuseForHost(const HostValueRules& rules, const std::string& what) {
    throw Poco::Data::DataException(fmt::format("{}: {}; {}", rules.name, what, rules.instead));
}

void ValueToHost(ZContext* ctx, TObject* dest, bool value, const HostValueRules&) {
    Zorn_SetInt(ctx, dest, value ? 1 : 0);
}

void ValueToHost(ZContext* ctx, TObject* dest, Poco::Int8 value, const HostValueRules&) {
    Zorn_SetInt(ctx, dest, value);
}

void ValueToHost(ZContext* ctx, TObject* dest, Poco::UInt8 value, const HostValueRules&) {
    Zorn_SetInt(ctx, dest, value);
}

void ValueToHost(ZContext* ctx, TObject* dest, Poco::Int16 value, const HostValueRules&) {
    Zorn_SetInt(ctx, dest, value);
}

void ValueToHost(ZContext* ctx, TObject* dest, Poco::UInt16 value, const HostValueRules&) {
    Zorn_SetInt(ctx, dest, value);
}

void ValueToHost(ZContext* ctx, TObject* dest, Poco::Int32 value, const HostValueRules&) {
    Zorn_SetInt(ctx, dest, value);
}

// The host has no unsigned 32-bit kind: 2^31 and above need 64 bits.
void ValueToHost(ZContext* ctx, TObject* dest, Poco::UInt32 value, const HostValueRules&) {
    set_integer(ctx, dest, static_cast<int64_t>(value));
}

void ValueToHost(ZContext* ctx, TObject* dest, Poco::Int64 value, const HostValueRules&) {
    Zorn_SetInt64(ctx, dest, value);
}

// Above 2^63 - 1 no host kind holds the value: a real would round it, a
// 64-bit integer turn it negative.
void ValueToHost(ZContext* ctx, TObject* dest, Poco::UInt64 value, const HostValueRules& rules) {
    if (value > static_cast<Poco::UInt64>(std::numeric_limits<int64_t>::max()))
        RefuseForHost(rules, fmt::format("the value {} is above {}, the largest host integer", value,
                                         std::numeric_limits<int64_t>::max()));
    Zorn_SetInt64(ctx, dest, static_cast<int64_t>(value));
}

void ValueToHost(ZContext* ctx, TObject* dest, float value, const HostValueRules&) {
    // A float widens to a double exactly before it reaches the host.
    Zorn_SetReal(ctx, dest, value);
}

void ValueToHost(ZContext* ctx, TObject* dest, double value, const HostValueRules&) {
    Zorn_SetReal(ctx, dest, value);
}

// Text a character set conversion gave is in the target set, which is the
// host's narrow code page when it is widened.
void ValueToHost(ZContext* ctx, TObject* dest, const std::string& value, const HostValueRules& rules) {
    TextToHost(ctx, dest, value, rules);
}

void TextToHost(ZContext* ctx, TObject* dest, std::string_view value, const HostValueRules& rules) {
    // With no source character set, the text is taken as UTF-8 and goes through set_text's UTF-8
    // check. With one, the text is converted and widened from the local code page, so that check
    // does not apply.
    if (rules.fromCharset.empty()) {
        set_text(ctx, dest, value, rules);
        return;
    }
    const std::string converted = convert_charset(std::string(value), rules.toCharset, rules.fromCharset);
    if (rules.wide)
        set_wide(ctx, dest, local_to_wide(converted));
    else
        set_narrow(ctx, dest, converted);
}

void ValueToHost(ZContext* ctx, TObject* dest, const Poco::UTF16String& value, const HostValueRules& rules) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(value.data()), value.size());
    // keepWide lets a declared wide target keep wide text while narrow text stays narrow. Without
    // either flag, wide text is narrowed to the local code page.
    if (rules.wide || rules.keepWide)
        set_wide(ctx, dest, units);
    else
        set_narrow(ctx, dest, wide_to_local(units));
}

void ValueToHost(ZContext* ctx, TObject* dest, const Poco::Data::BLOB& value, const HostValueRules&) {
    // For zero bytes, an empty literal is passed, so the host always receives a valid pointer
    // together with the length 0.
    Zorn_SetBin(ctx, dest, value.size() != 0 ? static_cast<const void*>(value.rawContent()) : "",
                length_of(value.size()));
}

// Character LOBs are delivered byte for byte, never converted or widened.
void ValueToHost(ZContext* ctx, TObject* dest, const Poco::Data::CLOB& value, const HostValueRules&) {
    set_narrow(ctx, dest, std::string_view(value.size() != 0 ? value.rawContent() : "", value.size()));
}

void ValueToHost(ZContext* ctx, TObject* dest, const Poco::Data::Date& value, const HostValueRules& rules) {
    check_host_year(rules, value.year(), value.month(), value.day());
    Zorn_SetReal(ctx, dest, Zr_EncodeDate(value.year(), value.month(), value.day()));
}

void ValueToHost(ZContext* ctx, TObject* dest, const Poco::Data::Time& value, const HostValueRules& rules) {
    // In text form, 9:05:07 arrives as "09:05:07". As a day fraction, the millisecond passed is 0,
    // so sub-second parts are dropped either way.
    if (rules.time == HostValueRules::TimeForm::Text)
        set_narrow(ctx, dest, TimeText(value.hour(), value.minute(), value.second()));
    else
        Zorn_SetReal(ctx, dest, Zr_EncodeTime(value.hour(), value.minute(), value.second(), 0));
}

// A signed span of time, possibly beyond a day (MySQL's TIME runs from
// -838:59:59 to 838:59:59).
void ValueToHost(ZContext* ctx, TObject* dest, const Poco::Timespan& value, const HostValueRules& rules) {
    // Integer division truncates toward zero, so -1.5 s gives -1 and 90061.9 s gives 90061.
    const int64_t seconds = value.totalMicroseconds() / Poco::Timespan::SECONDS;
    if (rules.time == HostValueRules::TimeForm::Text) {
        set_narrow(ctx, dest, SpanText(seconds));
        return;
    }
    constexpr double kSecondsPerDay = 86400.0;
    // For example, 25:30:00 is 91800 seconds and gives 91800 / 86400 = 1.0625, while -10:00:00
    // gives about -0.4167.
    Zorn_SetReal(ctx, dest, static_cast<double>(seconds) / kSecondsPerDay);
}

void ValueToHost(ZContext* ctx, TObject* dest, const Poco::DateTime& value, const HostValueRules& rules) {
    check_host_year(rules, value.year(), value.month(), value.day());
    // Unlike a time, a date-time keeps its milliseconds, because the encoder takes them.
    Zorn_SetReal(ctx, dest, Zr_EncodeDateTime(value.year(), value.month(), value.day(), value.hour(), value.minute(),
                                              value.second(), value.millisecond()));
}

void ValueToHost(ZContext* ctx, TObject* dest, const Poco::UUID& value, const HostValueRules& rules) {
    // The UUID text is upper-cased and goes through the UTF-8 text path, with no character set
    // conversion, and is widened when the rules ask for wide text.
    set_text(ctx, dest, Poco::toUpper(value.toString()), rules);
}

void ValueToHost(ZContext* ctx, TObject* dest, const Poco::Dynamic::Var& value, const HostValueRules& rules) {
    if (value.isEmpty()) {
        // Freeing dest's content is how a NULL becomes nil here.
        Zorn_FreeObjectContent(dest);
        return;
    }
    // Exact types are tried first, so each gets its own rules (CLOB byte for byte, date year
    // checks, time form) before the generic fallbacks below.
    if (deliver_any<bool, Poco::Int8, Poco::UInt8, Poco::Int16, Poco::UInt16, Poco::Int32, Poco::UInt32, Poco::Int64,
                    Poco::UInt64, float, double, std::string, Poco::UTF16String, Poco::Data::BLOB, Poco::Data::CLOB,
                    Poco::Data::Date, Poco::Data::Time, Poco::Timespan, Poco::DateTime, Poco::UUID>(ctx, dest, value,
                                                                                                     rules))
        return;
    // Kinds POCO holds besides these (long long, char, ...) go by what they are.
    if (value.isInteger()) {
        // Signed kinds widen to Int64 and unsigned kinds to UInt64, so an unsigned value above
        // 2^63 - 1 is still refused by that overload.
        if (value.isSigned())
            ValueToHost(ctx, dest, value.convert<Poco::Int64>(), rules);
        else
            ValueToHost(ctx, dest, value.convert<Poco::UInt64>(), rules);
    } else if (value.isNumeric()) {
        ValueToHost(ctx, dest, value.convert<double>(), rules);
    } else if (value.isString()) {
        ValueToHost(ctx, dest, value.convert<std::string>(), rules);
    } else {
        // std::type_info::name is implementation-defined, so the type shown in the message may be
        // a mangled name.
        RefuseForHost(rules, fmt::format("a value of the C++ type {} has no host kind", value.type().name()));
    }
}

}  // namespace dbi
