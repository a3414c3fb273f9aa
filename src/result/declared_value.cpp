/*
 * Converts a result cell, held as a dynamic value of its column's exact type, into the binder
 * value of the type an `@@` target declares. CellAsDeclared first checks that the code is
 * declarable. Convert then picks the conversion by code: numbers and narrow text go through the
 * data layer's own conversions, and wide text, blobs, dates and times go through the helpers here.
 * Date and time cells held as text are read by the host's strict readers through a temporary host
 * value. Any Poco exception is rethrown as a DataException naming the target and the cell, and
 * CellAsDeclaredVar wraps the result back into a dynamic value.
 */
#include "result/declared_value.h"

#include <Poco/Data/DataException.h>
#include <Poco/Timespan.h>
#include <Poco/UnicodeConverter.h>
#include <fmt/format.h>

#include "connector/values/column_type.h"
#include "result/date_time.h"

namespace dbi {
namespace {

using Poco::Dynamic::Var;

// Compares the held type exactly, so a value that is only convertible to T gives false and the
// caller falls back to a conversion.
template <class T>
bool holds(const Var& v) {
    return v.type() == typeid(T);
}

// Wide text is kept as it is. Any other cell is converted to narrow text and widened from UTF-8,
// so a number arrives as its decimal text, widened.
Poco::UTF16String AsWide(const Var& cell) {
    if (holds<Poco::UTF16String>(cell)) return cell.extract<Poco::UTF16String>();
    Poco::UTF16String wide;
    Poco::UnicodeConverter::convert(cell.convert<std::string>(), wide);
    return wide;
}

Blob AsBlob(const Var& cell) {
    if (holds<Blob>(cell)) return cell.extract<Blob>();
    // A CLOB's characters are copied byte for byte into the blob. Any other cell becomes the bytes
    // of its text form.
    if (holds<Poco::Data::CLOB>(cell)) {
        const auto& clob = cell.extract<Poco::Data::CLOB>();
        return Blob(reinterpret_cast<const unsigned char*>(clob.rawContent()), clob.size());
    }
    const std::string bytes = cell.convert<std::string>();
    return Blob(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Text is read by the same strict readers as the binder's date arguments
// (the data layer's own text conversion takes any text for some date).
template <class Reader>
auto FromText(const Var& cell, Reader reader, const char* what) {
    // Only a cell holding text is read this way. A number or any other kind is refused here, and
    // CellAsDeclared turns that refusal into its own message.
    if (!cell.isString()) throw Poco::BadCastException(fmt::format("not a {}", what));
    const std::string text = cell.convert<std::string>();
    // The text is put into a host string value so that the reader sees the same kind of value a
    // script passes to the binder.
    TObject value{};
    value.type = ZT_NIL;
    Zorn_SetConstStringEx(nullptr, &value, text.data(), static_cast<int32_t>(text.size()));
    auto read = reader(&value);
    // The reader gives none for a text of another shape or with fields out of range, and that is
    // reported as a syntax error.
    if (!read) throw Poco::SyntaxException(fmt::format("not a {}", what));
    return *read;
}

Poco::DateTime AsDateTime(const Var& cell) {
    if (holds<Poco::DateTime>(cell)) return cell.extract<Poco::DateTime>();
    if (holds<Poco::Data::Date>(cell)) {
        const auto& d = cell.extract<Poco::Data::Date>();
        // A date cell becomes that day at 00:00:00.000.
        return Poco::DateTime(d.year(), d.month(), d.day());
    }
    return FromText(cell, HostToDateTime, "date-time");
}

Poco::Data::Date AsDate(const Var& cell) {
    if (holds<Poco::Data::Date>(cell)) return cell.extract<Poco::Data::Date>();
    // A date-time cell keeps only its date part here, and only its time of day in AsTime.
    if (holds<Poco::DateTime>(cell)) return Poco::Data::Date(cell.extract<Poco::DateTime>());
    return FromText(cell, HostToDate, "date");
}

Poco::Data::Time AsTime(const Var& cell) {
    if (holds<Poco::Data::Time>(cell)) return cell.extract<Poco::Data::Time>();
    if (holds<Poco::DateTime>(cell)) return Poco::Data::Time(cell.extract<Poco::DateTime>());
    return FromText(cell, HostToTime, "time");
}

// Range-checked numeric conversions and text parsing throw Poco exceptions for values that do not
// fit; CellAsDeclared catches them.
BindValue Convert(const Var& cell, int code) {
    switch (code) {
    case kInt8: return cell.convert<Poco::Int8>();
    case kUInt8: return cell.convert<Poco::UInt8>();
    case kInt16: return cell.convert<Poco::Int16>();
    case kUInt16: return cell.convert<Poco::UInt16>();
    case kInt32: return cell.convert<Poco::Int32>();
    case kUInt32: return cell.convert<Poco::UInt32>();
    case kInt64: return cell.convert<Poco::Int64>();
    case kUInt64: return cell.convert<Poco::UInt64>();  // the delivery refuses what no host integer holds
    case kFloat: return cell.convert<float>();
    case kDouble: return cell.convert<double>();
    case kString: return cell.convert<std::string>();
    case kWString: return AsWide(cell);
    case kBlob: return AsBlob(cell);
    case kDate: return AsDate(cell);
    case kTime:
        // A span below 0 or of 24 hours or more (MySQL's TIME) is no time of
        // day; it stays a span, which arrives as its text.
        if (holds<Poco::Timespan>(cell)) return BindValue(std::in_place_type<Var>, cell);
        return AsTime(cell);
    case kDateTime: return AsDateTime(cell);
    default: break;
    }
    // DataException is itself a Poco exception, so a code with no case here is also reported by
    // CellAsDeclared with the target and the cell.
    throw Poco::Data::DataException(fmt::format("no declared type {}", code));
}

// The cell as text for a message, shortened; never throws.
std::string Shown(const Var& cell) {
    try {
        std::string text = cell.convert<std::string>();
        // Text over 40 characters is cut to its first 40 and followed by "...", so a 100-character
        // text shows as 43 characters inside the quotes.
        if (text.size() > 40) text = text.substr(0, 40) + "...";
        return "'" + text + "'";
    } catch (...) {
        return "a value";
    }
}

}  // namespace

void CheckDeclarable(int code, const std::string& target) {
    // Codes from kInt8 to kBlob and from kDate to kDateTime pass. Every other code is refused,
    // including any code that lies between the two ranges.
    if ((code >= kInt8 && code <= kBlob) || (code >= kDate && code <= kDateTime)) return;
    throw Poco::Data::DataException(
        fmt::format("{} declares the type {}, which no target can receive", target, column_type_name(code)));
}

BindValue CellAsDeclared(const Var& cell, int code, const std::string& target) {
    CheckDeclarable(code, target);
    try {
        return Convert(cell, code);
    } catch (const Poco::Exception& e) {
        throw Poco::Data::DataException(fmt::format("{} cannot take {} as {}: {}; declare a target of the column's type",
                                                    target, Shown(cell), column_type_name(code), e.displayText()));
    }
}

Var CellAsDeclaredVar(const Var& cell, int code, const std::string& target) {
    // Each alternative of the binder value is mapped back to a Var holding the same type, and a
    // held Var (the time span case) is returned as it is.
    return std::visit(
        [](const auto& value) -> Var {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string> ||
                          std::is_same_v<T, Poco::UTF16String> || std::is_same_v<T, Blob> ||
                          std::is_same_v<T, Poco::Data::Date> || std::is_same_v<T, Poco::Data::Time> ||
                          std::is_same_v<T, Poco::DateTime>)
                return Var(value);
            else if constexpr (std::is_same_v<T, Var>)
                return value;
            else
                return Var();  // CellAsDeclared gives scalars only
        },
        CellAsDeclared(cell, code, target));
}

}  // namespace dbi
