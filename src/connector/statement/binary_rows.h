// Binary values bound so that an empty one is stored empty, not as NULL.
//
// POCO's LOB hands out a null pointer for an empty value, and every binder
// passes that pointer on: SQLite binds NULL for it, PostgreSQL and MySQL
// send NULL, and the ODBC drivers read a null buffer as NULL (psqlODBC
// refuses it).  A value or list holding an empty binary value is bound
// here instead, row by row: an empty value as a zero-length value the
// backend stores as such (SQLite a zero-length blob, PostgreSQL and MySQL
// an empty string, which bytea and BLOB columns store as empty, ODBC a
// zero-length binary parameter with a real buffer); every other row goes
// through the connector's own binder as before.
#pragma once

#include <memory>
#include <vector>

#include <Poco/Data/LOB.h>
#include <Poco/Data/Statement.h>

#include "connector/connector.h"

namespace dbi {

bool AnyEmptyBinary(const std::vector<Poco::Data::BLOB>& values);

// One value per row from `values`, which `owner` keeps alive; rows marked
// in `nulls` (empty: none) bind NULL.
void AddBinaryRows(Poco::Data::Statement& stmt, const Connector& connector, std::shared_ptr<const void> owner,
                   const std::vector<Poco::Data::BLOB>& values, std::vector<char> nulls);

}  // namespace dbi
