// The doors into POCO 1.11's statements that its public interface lacks.
//
// Each function below reaches one protected or private member of POCO's
// data layer, for one repair of a fault of 1.11 (connector/execute.h says
// which); a statement's implementation and session come from poco_gate.h.  The members are read by name and their meaning is that of
// 1.11's sources: another POCO version must fail to build here, and each
// door must be checked against its sources before the pin is moved.
#pragma once

#include <cstddef>

#include <Poco/Data/AbstractBinding.h>
#include <Poco/Data/Statement.h>
#include <Poco/Data/StatementImpl.h>
#include <Poco/Version.h>

#if (POCO_VERSION >> 16) != 0x010B
#error "connector/poco_gate_statement: written against POCO 1.11; check every door against the new sources"
#endif

namespace dbi::gate {

// The bindings of a statement in the order they were made, to check them
// against the text before it runs and to count the rows of a per-row
// execution (StatementImpl::bindings() is protected).
Poco::Data::AbstractBindingVec& BindingsOf(Poco::Data::StatementImpl& impl);

// What the connector reports for the execution that ran last: rows
// affected, and the columns of its result, read between the rows of a
// per-row execution whose connector keeps only the last row's count
// (StatementImpl::affectedRowCount() and columnsReturned() are protected).
std::size_t AffectedRowsOf(Poco::Data::StatementImpl& impl);
std::size_t ColumnsReturnedOf(Poco::Data::StatementImpl& impl);

// Marks a statement whose execution failed as done, which lets the next
// execute() reset it and run again, as later POCO versions do themselves.
void MarkFailedStatementDone(Poco::Data::StatementImpl& impl);

// For a PostgreSQL statement whose execution failed on the server: forgets
// the result that the failed execution freed without clearing its pointer.
void ForgetFreedPostgresResult(Poco::Data::StatementImpl& impl);

// For a SQLite statement of several SQL statements whose execution failed:
// forgets where the failed run stopped, so that the next run starts at the
// first SQL statement again instead of after the failed one.
void ForgetSqliteLeftover(Poco::Data::StatementImpl& impl);

}  // namespace dbi::gate
