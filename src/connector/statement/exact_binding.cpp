/*
 * Binds values that some backends would store inexactly, converting them first where the backend
 * needs it. Unsigned integers become signed 64-bit for SQLite, whether native or behind ODBC, and
 * values above the signed maximum are refused. Date-times become zoneless ISO text for SQLite and
 * PostgreSQL, and UTF-16 text becomes UTF-8 for every backend but ODBC. Each overload chooses
 * convert-or-not from the connector and hands the result to the owned-binding helpers. Lists
 * without NULLs may be bound in bulk; lists holding NULLs go row by row.
 */
#include "connector/statement/exact_binding.h"

#include <limits>
#include <utility>

#include <Poco/Data/DataException.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/UnicodeConverter.h>
#include <fmt/format.h>

#include "connector/connector.h"
#include "connector/odbc/odbc.h"
#include "connector/statement/owned_bindings.h"
#include "connector/gate/poco_gate.h"

namespace dbi {
namespace {

// Single values and lists both go through these wrappers, so converted and unconverted paths add
// owned bindings the same way.
template <class T>
void add_value(Poco::Data::Statement& stmt, const Connector& connector, T value) {
    AddOwnedValue(stmt, connector, std::move(value));
}

template <class T>
void add_values(Poco::Data::Statement& stmt, const Connector& connector, std::vector<T> values, bool bulk) {
    AddOwnedValues(stmt, connector, std::move(values), bulk);
}

// The values as they are, or each made convert(value, row) first.
template <class T, class Convert>
void add_values_converted(Poco::Data::Statement& stmt, const Connector& connector, const std::vector<T>& values, bool bulk,
                          bool convertThem, Convert convert) {
    if (!convertThem) {
        // add_values takes its vector by value, so the unconverted list is copied here.
        add_values(stmt, connector, values, bulk);
        return;
    }
    // The element type is whatever convert returns, e.g. Poco::Int64 for UInt32 rows or
    // std::string for DateTime rows. front() appears only inside decltype and is never called, so
    // an empty list simply runs no loop.
    std::vector<decltype(convert(values.front(), std::size_t{0}))> converted;
    converted.reserve(values.size());
    // The row index is passed so that a refused value can name its row.
    for (std::size_t row = 0; row < values.size(); ++row) converted.push_back(convert(values[row], row));
    add_values(stmt, connector, std::move(converted), bulk);
}

// The same for lists holding NULLs, which go row by row (a bulk binding
// carries no NULL).
template <class T, class Convert>
void add_nullable_converted(Poco::Data::Statement& stmt, const Connector& connector, const std::vector<Poco::Nullable<T>>& values,
                            bool convertThem, Convert convert) {
    if (!convertThem) {
        AddOwnedRows(stmt, connector, values);
        return;
    }
    using U = std::decay_t<decltype(convert(std::declval<const T&>(), std::size_t{0}))>;
    std::vector<Poco::Nullable<U>> converted;
    converted.reserve(values.size());
    for (std::size_t row = 0; row < values.size(); ++row) {
        if (values[row].isNull()) {
            // A NULL row stays NULL without calling convert, so no range check runs on it.
            converted.emplace_back();
        } else {
            converted.emplace_back(convert(values[row].value(), row));
        }
    }
    AddOwnedRows(stmt, connector, std::move(converted));
}

// SQLite's integers are signed 64-bit.
Poco::Int64 sqlite_integer(Poco::UInt64 value, const std::string& what) {
    // For example, 9223372036854775807 passes unchanged, while 9223372036854775808 is refused.
    if (value > static_cast<Poco::UInt64>(std::numeric_limits<Poco::Int64>::max()))
        throw Poco::Data::BindingException(fmt::format(
            "{}: the unsigned value {} is beyond SQLite's integers (at most 9223372036854775807) and would be "
            "stored wrapped or rounded; bind it as text or as a real number",
            what, value));
    return static_cast<Poco::Int64>(value);
}

std::string utf8(const Poco::UTF16String& value) {
    std::string out;
    // Fills out with the UTF-8 encoding of the UTF-16 text.
    Poco::UnicodeConverter::convert(value, out);
    return out;
}

// SQLite's integers, natively or behind its ODBC driver (which wraps
// unsigned values as well).
bool signed_integers_only(const Connector& connector) {
    if (connector.backend == Backend::SQLite) return true;
    if (connector.backend != Backend::ODBC) return false;
    // On ODBC, any DBMS name containing "SQLite" counts as SQLite.
    return connector.dbms.find("SQLite") != std::string::npos;
}

// SQLite and PostgreSQL receive date-times as zoneless text; other backends keep the DateTime
// binding.
bool date_time_as_text(Backend backend) { return backend == Backend::SQLite || backend == Backend::PostgreSQL; }
// Only ODBC receives UTF-16 as it is; every other backend gets UTF-8.
bool wide_as_utf8(Backend backend) { return backend != Backend::ODBC; }

// Rows are shown 1-based: row 0 of "amount" gives "amount (row 1)".
std::string row_what(const std::string& what, std::size_t row) { return fmt::format("{} (row {})", what, row + 1); }

}  // namespace

std::string ZonelessDateTimeText(const Poco::DateTime& value) {
    // With microseconds, %F writes six fractional digits, e.g. "12:30:05.000250". Otherwise %i
    // writes milliseconds, e.g. "12:30:05.500". No zone or offset is written in either case.
    return Poco::DateTimeFormatter::format(value, value.microsecond() != 0 ? "%Y-%m-%dT%H:%M:%S.%F"
                                                                           : "%Y-%m-%dT%H:%M:%S.%i");
}

void BindExact(Poco::Data::Statement& stmt, const Connector& connector, Poco::UInt32 value, const std::string&) {
    if (signed_integers_only(connector)) {
        // Every UInt32 fits a signed 64-bit integer, so no range check is needed.
        add_value(stmt, connector, static_cast<Poco::Int64>(value));
    } else {
        add_value(stmt, connector, value);
    }
}

void BindExact(Poco::Data::Statement& stmt, const Connector& connector, Poco::UInt64 value, const std::string& what) {
    if (signed_integers_only(connector)) {
        // sqlite_integer throws for values above the Int64 maximum, naming what in the message.
        add_value(stmt, connector, sqlite_integer(value, what));
    } else {
        add_value(stmt, connector, value);
    }
}

void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const Poco::DateTime& value, const std::string&) {
    if (date_time_as_text(connector.backend)) {
        // The text form keeps microseconds and carries no zone for the backend to shift.
        add_value(stmt, connector, ZonelessDateTimeText(value));
    } else {
        add_value(stmt, connector, value);
    }
}

void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const Poco::UTF16String& value, const std::string&) {
    if (wide_as_utf8(connector.backend)) {
        // The UTF-8 copy is owned by the binding, so the caller's UTF-16 value need not outlive
        // it.
        add_value(stmt, connector, utf8(value));
    } else {
        add_value(stmt, connector, value);
    }
}

void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const std::vector<Poco::UInt32>& values,
               const std::string&, bool bulk) {
    // bulk is honoured on both paths: converted or not, the list reaches add_values with the
    // caller's choice.
    add_values_converted(stmt, connector, values, bulk, signed_integers_only(connector),
                         [](Poco::UInt32 value, std::size_t) { return static_cast<Poco::Int64>(value); });
}

void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const std::vector<Poco::UInt64>& values,
               const std::string& what, bool bulk) {
    add_values_converted(stmt, connector, values, bulk, signed_integers_only(connector),
                         [&what](Poco::UInt64 value, std::size_t row) {
                             // Each row's message names its row, so the third row reads "what (row
                             // 3)".
                             return sqlite_integer(value, row_what(what, row));
                         });
}

void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const std::vector<Poco::DateTime>& values,
               const std::string&, bool bulk) {
    add_values_converted(stmt, connector, values, bulk, date_time_as_text(connector.backend),
                         [](const Poco::DateTime& value, std::size_t) { return ZonelessDateTimeText(value); });
}

void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const std::vector<Poco::UTF16String>& values,
               const std::string&, bool bulk) {
    add_values_converted(stmt, connector, values, bulk, wide_as_utf8(connector.backend),
                         [](const Poco::UTF16String& value, std::size_t) { return utf8(value); });
}

void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const std::vector<Poco::Nullable<Poco::UInt32>>& values,
               const std::string&) {
    // Nullable lists take no bulk flag, since AddOwnedRows binds them row by row.
    add_nullable_converted(stmt, connector, values, signed_integers_only(connector),
                           [](Poco::UInt32 value, std::size_t) { return static_cast<Poco::Int64>(value); });
}

void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const std::vector<Poco::Nullable<Poco::UInt64>>& values,
               const std::string& what) {
    add_nullable_converted(stmt, connector, values, signed_integers_only(connector),
                           [&what](Poco::UInt64 value, std::size_t row) {
                               // A refused row throws before anything is bound, so a partly
                               // converted list is never added.
                               return sqlite_integer(value, row_what(what, row));
                           });
}

void BindExact(Poco::Data::Statement& stmt, const Connector& connector,
               const std::vector<Poco::Nullable<Poco::DateTime>>& values, const std::string&) {
    add_nullable_converted(stmt, connector, values, date_time_as_text(connector.backend),
                           [](const Poco::DateTime& value, std::size_t) { return ZonelessDateTimeText(value); });
}

void BindExact(Poco::Data::Statement& stmt, const Connector& connector,
               const std::vector<Poco::Nullable<Poco::UTF16String>>& values, const std::string&) {
    // A NULL row stays NULL; only present texts are converted to UTF-8.
    add_nullable_converted(stmt, connector, values, wide_as_utf8(connector.backend),
                           [](const Poco::UTF16String& value, std::size_t) { return utf8(value); });
}

}  // namespace dbi
