// One data-layer value into one host value: the one place that holds the
// rules every delivery follows, for record-set cells, `@@` targets, output
// parameters and dynamic values alike.  Each value arrives as the host kind
// that holds it exactly, or the call is refused with a
// Poco::Data::DataException "<name>: <what is wrong>; <instead>", naming
// where the value was going and what to read it as instead:
//
// - integers up to 32 bits arrive as host integers; an unsigned 32-bit
//   value of 2^31 and above as a 64-bit integer (the host has no unsigned
//   kinds); 64-bit integers as 64-bit integers; an unsigned 64-bit value
//   above 2^63 - 1 is refused;
// - reals arrive as reals, NaN and the infinities included;
// - text is never cut at a NUL byte; narrow text is converted between
//   character sets when the rules name them, and widened when they ask for
//   wide text (UTF-8 text that is not UTF-8 is refused rather than widened
//   to nothing); wide text arrives wide, or in the host's narrow code page
//   where neither the rules nor a declared type ask for it wide;
// - dates and date-times arrive as host date numbers, and a date outside
//   the years 1 to 9999 (which no date number holds) is refused;
// - a time arrives by the rules' time form: as a day fraction (a span below
//   zero or of a day or more, MySQL's TIME, below 0 or above 1), or as the
//   text "hh:mm:ss" ("-10:00:00", "25:30:00" for such spans); sub-second
//   parts are dropped either way.
//
// NULL is the caller's: what a NULL becomes differs by path.
#pragma once

#include <string>
#include <string_view>

#include <Poco/Data/Date.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/Dynamic/Var.h>
#include <Poco/Timespan.h>
#include <Poco/Types.h>
#include <Poco/UTFString.h>
#include <Poco/UUID.h>
#include <zorn.h>

namespace dbi {

struct HostValueRules {
    enum class TimeForm { DayFraction, Text };

    std::string name;     // where the value goes, for refusals: "column v", "@@u64 target 1", "argument 2 (@u64)"
    std::string instead;  // what to do instead, for refusals: "select it as text"
    bool wide = false;    // narrow text delivered as wide strings
    bool keepWide = false;  // wide text delivered wide without `wide` (what an @@wstr or @wstr declares)
    std::string fromCharset, toCharset;  // narrow text converted from one to the other; empty: none
    TimeForm time = TimeForm::DayFraction;

    // A result column, read untyped (rows, `@@` and `@@vec` targets).
    static HostValueRules Column(const std::string& column);
    // An `@@` target of a declared type ("@@i64 target 1"): times as text,
    // wide text wide.
    static HostValueRules Target(const std::string& target);
    // An out or io parameter ("argument 2 (@u64)"): times as text, wide
    // text wide.
    static HostValueRules Parameter(const std::string& parameter);

private:
    static HostValueRules Binder(const std::string& name, const std::string& instead);
};

// Throws the refusal "<rules.name>: <what>; <rules.instead>".
[[noreturn]] void RefuseForHost(const HostValueRules& rules, const std::string& what);

void ValueToHost(ZContext* ctx, TObject* dest, bool value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, Poco::Int8 value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, Poco::UInt8 value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, Poco::Int16 value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, Poco::UInt16 value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, Poco::Int32 value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, Poco::UInt32 value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, Poco::Int64 value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, Poco::UInt64 value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, float value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, double value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, const std::string& value, const HostValueRules& rules);
// The same delivery for a text not held in a std::string.
void TextToHost(ZContext* ctx, TObject* dest, std::string_view value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, const Poco::UTF16String& value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, const Poco::Data::BLOB& value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, const Poco::Data::CLOB& value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, const Poco::Data::Date& value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, const Poco::Data::Time& value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, const Poco::Timespan& value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, const Poco::DateTime& value, const HostValueRules& rules);
void ValueToHost(ZContext* ctx, TObject* dest, const Poco::UUID& value, const HostValueRules& rules);

// A dynamic value by the type it holds, through the deliveries above; an
// empty value (NULL) makes dest nil.  Integers and reals held in other
// C++ types go by their sign and width, other text by its narrow form; a
// value of any other kind is refused.
void ValueToHost(ZContext* ctx, TObject* dest, const Poco::Dynamic::Var& value, const HostValueRules& rules);

}  // namespace dbi
