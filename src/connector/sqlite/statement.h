// Statements on SQLite sessions that read every value exactly.
//
// SQLite types values, not columns: a column declared INT may hold a real
// or a text, and an expression or an untyped column has no declared type
// at all.  POCO 1.11's SQLite connector reads by the declared type alone:
// it types expressions and untyped columns as text (reals then keep 15
// digits), cuts text at its first NUL byte, and reads a text in an INT
// column as 0.  A statement made here reads each value by the storage
// class SQLite reports for it:
//   - columns the connector reads as text arrive as tagged values
//     (sqlite_value.h) carrying their storage class and exact content; the
//     record-set conversion decides the column's type from them;
//   - a value in an integer, boolean or real column that cannot be read as
//     that type without loss is refused with a DataException naming the
//     column, instead of being read as 0 or cut.
// Every statement the plug-in runs on a SQLite session must be made here
// (connector/new_statement.h); record sets of other SQLite statements are refused
// by the conversion.
#pragma once

#include <Poco/Data/Statement.h>
#include <Poco/Data/StatementImpl.h>

#include "connector/connector.h"

namespace dbi {

// A statement on a session of the SQLite connector (pooled or not); refused
// when the connector's integer types could not be widened at start-up.
Poco::Data::Statement NewSqliteStatement(const Connector& connector);

// True when the statement was made by NewSqliteStatement.
bool IsExactSqliteStatement(const Poco::Data::StatementImpl& impl);

}  // namespace dbi
