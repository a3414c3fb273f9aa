// The data sets an execution yields after its first.
//
// POCO 1.11 stops at a statement's first data set when it extracts
// automatically (a procedure call over ODBC may return several, and
// psqlODBC returns one per SELECT of a text): StatementImpl counts its data
// sets by the extractions it was given, which is one, and leaves the rest
// unread on the statement handle.  They are read here through the driver,
// in order, so that none is lost and the connection is left ready for the
// next statement.
//
// Only results with columns are data sets: the closing status of a
// MariaDB procedure call and the row counts of statements between the
// SELECTs are passed over.  Values come with the types and codes of
// direct execution (dbi_exec_direct), so both convert alike.
#pragma once

#include <memory>
#include <vector>

#include <Poco/Data/Statement.h>

#include "connector/connector.h"
#include "connector/statement/result_source.h"

namespace dbi {

// Call after the statement executed (synchronously) and its first record
// set was taken.  Empty for connectors whose statements yield one data set.
// A statement that a limit paused inside its first data set loses that
// set's remaining rows and is marked done, so that executing it again runs
// it anew instead of reading the next set's rows as the first's.  An error
// of a later result (a failing statement of the procedure) is thrown as the
// connector's StatementException, the handle closed.
std::vector<std::unique_ptr<ResultSource>> TakeFurtherResults(Poco::Data::Statement& stmt,
                                                              const Connector& connector);

}  // namespace dbi
