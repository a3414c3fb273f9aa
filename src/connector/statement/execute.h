// Executing a statement so that a failure leaves it usable.
//
// RunStatement repairs three faults of POCO 1.11 around Statement::execute():
//   - it checks the bindings against the text first (binding_check.h), so
//     that no row is dropped and no count is guessed;
//   - after an execution error 1.11 refuses every later execute() of the
//     statement with "Statement still executing." (StatementImpl::execute
//     leaves its state at "bound"; later versions mark it done): the
//     statement is marked done, so it can be executed again, and a SQLite
//     statement of several SQL statements then starts from its first;
//   - PostgreSQL's StatementExecutor::execute() frees the stored result of
//     the previous execution and keeps its pointer when the server refuses
//     the next one (a second row that violates a key, a prepared statement
//     executed again); the next execution or the statement's destructor
//     frees it a second time and the process aborts.  The freed pointer is
//     forgotten.
// The original error is then thrown on, kind and code kept; when the
// statement was bound to lists its message first says which row failed and
// how many ran before it (under auto-commit those stay written).  And a
// statement bound to lists
// reports the rows of all its executions on PostgreSQL and MySQL too
// (per_row_count.h), and on ODBC the rows it affected, row by row or as
// arrays (odbc/row_count.h).
//
// Only synchronous execution is covered: an asynchronous statement fails on
// the data layer's thread, where nothing here runs.
#pragma once

#include <cstddef>

#include <Poco/Data/Statement.h>

#include "connector/connector.h"

namespace dbi {

// What execute() returns: rows read or rows affected.
// connector is what ConnectorOf answered for the statement's session.
// A statement run again with the bindings and text that already passed the
// check (a prepared statement) need not be checked again: on ODBC the
// check asks the driver to count the markers.
enum class BindingCheck { Run, AlreadyPassed };
std::size_t RunStatement(Poco::Data::Statement& stmt, const Connector& connector,
                         BindingCheck check = BindingCheck::Run);

}  // namespace dbi
