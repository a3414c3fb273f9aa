#include "connector/exact_binding.h"

#include <limits>
#include <utility>

#include <Poco/Data/DataException.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/UnicodeConverter.h>
#include <fmt/format.h>

#include "connector/connector.h"
#include "connector/odbc/describe.h"
#include "connector/owned_bindings.h"
#include "connector/poco_gate.h"

namespace dbi {
namespace {

template <class T>
void add_value(Poco::Data::Statement& stmt, Backend backend, T value) {
    AddOwnedValue(stmt, backend, std::move(value));
}

template <class T>
void add_values(Poco::Data::Statement& stmt, Backend backend, std::vector<T> values, bool bulk) {
    AddOwnedValues(stmt, backend, std::move(values), bulk);
}

// The values as they are, or each made convert(value, row) first.
template <class T, class Convert>
void add_values_converted(Poco::Data::Statement& stmt, Backend backend, const std::vector<T>& values, bool bulk,
                          bool convertThem, Convert convert) {
    // Without conversion the list still reaches add_values by value, so the caller's vector is
    // copied and left as it was.
    if (!convertThem) {
        add_values(stmt, backend, values, bulk);
        return;
    }
    // The element type is whatever convert returns, e.g. Poco::Int64 for unsigned integers or
    // std::string for date-times; values.front() sits only inside decltype and is never evaluated,
    // so an empty list is fine.
    std::vector<decltype(convert(values.front(), std::size_t{0}))> converted;
    converted.reserve(values.size());
    // The row index goes to convert so that a range error can name the row.
    for (std::size_t row = 0; row < values.size(); ++row) converted.push_back(convert(values[row], row));
    add_values(stmt, backend, std::move(converted), bulk);
}

// The same for lists holding NULLs, which go row by row (a bulk binding
// carries no NULL).
template <class T, class Convert>
void add_nullable_converted(Poco::Data::Statement& stmt, Backend backend, const std::vector<Poco::Nullable<T>>& values,
                            bool convertThem, Convert convert) {
    if (!convertThem) {
        AddOwnedRows(stmt, backend, values);
        return;
    }
    using U = std::decay_t<decltype(convert(std::declval<const T&>(), std::size_t{0}))>;
    std::vector<Poco::Nullable<U>> converted;
    converted.reserve(values.size());
    for (std::size_t row = 0; row < values.size(); ++row) {
        // A NULL row stays NULL and convert is not called for it, but the row index still counts
        // it, so error row numbers match the list's positions.
        if (values[row].isNull()) {
            converted.emplace_back();
        } else {
            converted.emplace_back(convert(values[row].value(), row));
        }
    }
    AddOwnedRows(stmt, backend, std::move(converted));
}

// SQLite's integers are signed 64-bit.
Poco::Int64 sqlite_integer(Poco::UInt64 value, const std::string& what) {
    // 9223372036854775807 passes unchanged; 9223372036854775808 and above throw, naming `what`.
    if (value > static_cast<Poco::UInt64>(std::numeric_limits<Poco::Int64>::max()))
        throw Poco::Data::BindingException(fmt::format(
            "{}: the unsigned value {} is beyond SQLite's integers (at most 9223372036854775807) and would be "
            "stored wrapped or rounded; bind it as text or as a real number",
            what, value));
    return static_cast<Poco::Int64>(value);
}

std::string utf8(const Poco::UTF16String& value) {
    std::string out;
    Poco::UnicodeConverter::convert(value, out);
    return out;
}

// SQLite's integers, natively or behind its ODBC driver (which wraps
// unsigned values as well).
bool signed_integers_only(Poco::Data::Statement& stmt, Backend backend) {
    // Native SQLite needs no lookup; any other non-ODBC backend keeps unsigned integers as they
    // are.
    if (backend == Backend::SQLite) return true;
    if (backend != Backend::ODBC) return false;
    Poco::Data::Session session = gate::SessionOf(stmt);
    // The ODBC case asks the driver for its DBMS name through the statement's session on every
    // bind; any name containing "SQLite" counts.
    const std::string dbms = OdbcDbmsName(static_cast<SQLHDBC>(ConnectorOf(&session, std::string()).odbc()));
    return dbms.find("SQLite") != std::string::npos;
}

bool date_time_as_text(Backend backend) { return backend == Backend::SQLite || backend == Backend::PostgreSQL; }
bool wide_as_utf8(Backend backend) { return backend != Backend::ODBC; }

// Rows are counted from one in messages: index 0 reads "(row 1)".
std::string row_what(const std::string& what, std::size_t row) { return fmt::format("{} (row {})", what, row + 1); }

}  // namespace

std::string ZonelessDateTimeText(const Poco::DateTime& value) {
    // With a non-zero microsecond the fraction is six digits (%F), otherwise three millisecond
    // digits (%i); no zone designator is written either way.
    return Poco::DateTimeFormatter::format(value, value.microsecond() != 0 ? "%Y-%m-%dT%H:%M:%S.%F"
                                                                           : "%Y-%m-%dT%H:%M:%S.%i");
}

// Every UInt32 fits in Int64, so this overload needs no range check and ignores `what`.
void BindExact(Poco::Data::Statement& stmt, Backend backend, Poco::UInt32 value, const std::string&) {
    if (signed_integers_only(stmt, backend)) {
        add_value(stmt, backend, static_cast<Poco::Int64>(value));
    } else {
        add_value(stmt, backend, value);
    }
}

// Unlike UInt32, a UInt64 may exceed Int64, so sqlite_integer checks it and uses `what` in its
// message.
void BindExact(Poco::Data::Statement& stmt, Backend backend, Poco::UInt64 value, const std::string& what) {
    if (signed_integers_only(stmt, backend)) {
        add_value(stmt, backend, sqlite_integer(value, what));
    } else {
        add_value(stmt, backend, value);
    }
}

void BindExact(Poco::Data::Statement& stmt, Backend backend, const Poco::DateTime& value, const std::string&) {
    if (date_time_as_text(backend)) {
        add_value(stmt, backend, ZonelessDateTimeText(value));
    } else {
        add_value(stmt, backend, value);
    }
}

void BindExact(Poco::Data::Statement& stmt, Backend backend, const Poco::UTF16String& value, const std::string&) {
    if (wide_as_utf8(backend)) {
        add_value(stmt, backend, utf8(value));
    } else {
        add_value(stmt, backend, value);
    }
}

// The list overloads evaluate the backend test once for the whole list and pass `bulk` through
// unchanged.
void BindExact(Poco::Data::Statement& stmt, Backend backend, const std::vector<Poco::UInt32>& values,
               const std::string&, bool bulk) {
    add_values_converted(stmt, backend, values, bulk, signed_integers_only(stmt, backend),
                         [](Poco::UInt32 value, std::size_t) { return static_cast<Poco::Int64>(value); });
}

void BindExact(Poco::Data::Statement& stmt, Backend backend, const std::vector<Poco::UInt64>& values,
               const std::string& what, bool bulk) {
    add_values_converted(stmt, backend, values, bulk, signed_integers_only(stmt, backend),
                         [&what](Poco::UInt64 value, std::size_t row) {
                             return sqlite_integer(value, row_what(what, row));
                         });
}

void BindExact(Poco::Data::Statement& stmt, Backend backend, const std::vector<Poco::DateTime>& values,
               const std::string&, bool bulk) {
    add_values_converted(stmt, backend, values, bulk, date_time_as_text(backend),
                         [](const Poco::DateTime& value, std::size_t) { return ZonelessDateTimeText(value); });
}

void BindExact(Poco::Data::Statement& stmt, Backend backend, const std::vector<Poco::UTF16String>& values,
               const std::string&, bool bulk) {
    add_values_converted(stmt, backend, values, bulk, wide_as_utf8(backend),
                         [](const Poco::UTF16String& value, std::size_t) { return utf8(value); });
}

// Nullable lists take no bulk flag: add_nullable_converted binds them row by row.
void BindExact(Poco::Data::Statement& stmt, Backend backend, const std::vector<Poco::Nullable<Poco::UInt32>>& values,
               const std::string&) {
    add_nullable_converted(stmt, backend, values, signed_integers_only(stmt, backend),
                           [](Poco::UInt32 value, std::size_t) { return static_cast<Poco::Int64>(value); });
}

void BindExact(Poco::Data::Statement& stmt, Backend backend, const std::vector<Poco::Nullable<Poco::UInt64>>& values,
               const std::string& what) {
    add_nullable_converted(stmt, backend, values, signed_integers_only(stmt, backend),
                           [&what](Poco::UInt64 value, std::size_t row) {
                               return sqlite_integer(value, row_what(what, row));
                           });
}

void BindExact(Poco::Data::Statement& stmt, Backend backend,
               const std::vector<Poco::Nullable<Poco::DateTime>>& values, const std::string&) {
    add_nullable_converted(stmt, backend, values, date_time_as_text(backend),
                           [](const Poco::DateTime& value, std::size_t) { return ZonelessDateTimeText(value); });
}

void BindExact(Poco::Data::Statement& stmt, Backend backend,
               const std::vector<Poco::Nullable<Poco::UTF16String>>& values, const std::string&) {
    add_nullable_converted(stmt, backend, values, wide_as_utf8(backend),
                           [](const Poco::UTF16String& value, std::size_t) { return utf8(value); });
}

}  // namespace dbi
