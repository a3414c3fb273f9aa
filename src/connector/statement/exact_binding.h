// Values bound so that each backend stores exactly what was given.
//
// POCO 1.11's binders lose or alter some kinds of value:
//   - SQLite binds unsigned 32-bit values through sqlite3_bind_int (values
//     from 2^31 arrive negative) and unsigned 64-bit ones as signed (from
//     2^63 negative); its date-times are ISO 8601 text with a `T`, a `Z`
//     and no fraction of a second (SQLite/Binder.cpp);
//   - PostgreSQL sends date-times with a `Z`, so a `timestamptz` reads the
//     local wall-clock time as UTC (PostgreSQL/Binder.cpp);
//   - SQLite, PostgreSQL and MySQL do not implement wide strings
//     (Poco::UTF16String) at all;
//   - over ODBC, SQLite's driver stores unsigned 32- and 64-bit values
//     wrapped into signed ones (ODBC's other drivers and its date-times and
//     wide strings are exact).
// BindExact adds one binding of such a value, converted first into a kind
// the backend's binder carries without loss: integers a backend holds as
// signed 64-bit go as Int64, date-times as zone-less ISO 8601 text
// "YYYY-MM-DDTHH:MM:SS.fff" (six digits when there are microseconds; the `T`
// because POCO's SQLite reader drops the fraction of the space-separated
// form, while SQLite's date functions read both), wide text as UTF-8.  A value a backend cannot hold exactly (an unsigned 64-bit
// value from 2^63 on SQLite) is refused with a message naming `what` and the
// value, never wrapped.  On ODBC the driver's DBMS name (Connector::dbms) tells SQLite apart.
//
// Every binding owns its value (a copy, like the `bind` keyword), so the
// caller's variables may change or die before the statement runs.  A vector
// binds one value per row: per-row execution, or one bulk binding when
// `bulk` is set (for connectors with the bulk capability).  Markers are
// taken in the order the bindings are made.
#pragma once

#include <string>
#include <vector>

#include <Poco/Data/Statement.h>
#include <Poco/DateTime.h>
#include <Poco/Nullable.h>
#include <Poco/Types.h>
#include <Poco/UTFString.h>

#include "connector/connector.h"

namespace dbi {

void BindExact(Poco::Data::Statement& stmt, const Connector& connector, Poco::UInt32 value, const std::string& what);
void BindExact(Poco::Data::Statement& stmt, const Connector& connector, Poco::UInt64 value, const std::string& what);
void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const Poco::DateTime& value, const std::string& what);
void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const Poco::UTF16String& value, const std::string& what);

void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const std::vector<Poco::UInt32>& values,
               const std::string& what, bool bulk = false);
void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const std::vector<Poco::UInt64>& values,
               const std::string& what, bool bulk = false);
void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const std::vector<Poco::DateTime>& values,
               const std::string& what, bool bulk = false);
void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const std::vector<Poco::UTF16String>& values,
               const std::string& what, bool bulk = false);

// Lists holding NULLs (Nullable elements) bind row by row.
void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const std::vector<Poco::Nullable<Poco::UInt32>>& values,
               const std::string& what);
void BindExact(Poco::Data::Statement& stmt, const Connector& connector, const std::vector<Poco::Nullable<Poco::UInt64>>& values,
               const std::string& what);
void BindExact(Poco::Data::Statement& stmt, const Connector& connector,
               const std::vector<Poco::Nullable<Poco::DateTime>>& values, const std::string& what);
void BindExact(Poco::Data::Statement& stmt, const Connector& connector,
               const std::vector<Poco::Nullable<Poco::UTF16String>>& values, const std::string& what);

// The zone-less text a date-time is sent as where the binder would alter it.
std::string ZonelessDateTimeText(const Poco::DateTime& value);

}  // namespace dbi
