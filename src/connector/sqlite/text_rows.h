// Lists of texts bound to a SQLite statement without a copy per row.
//
// The SQLite connector binds every text with SQLITE_TRANSIENT, so SQLite
// copies each one for each row it inserts.  A list that lives as long as
// its binding is bound in place (SQLITE_STATIC) instead.  Once the
// statement has run, its parameters are cleared, so that no pointer into
// the list stays with SQLite beyond the execution that bound it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Poco/Data/Statement.h>
#include <Poco/Data/StatementImpl.h>

namespace dbi {

// One text per row from `values`, which `owner` keeps alive.
void AddSqliteTextRows(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner,
                       const std::vector<std::string>& values);

// After an execution of a SQLite statement: forgets texts bound in place.
void ReleaseSqliteTextRows(Poco::Data::StatementImpl& impl);

}  // namespace dbi
