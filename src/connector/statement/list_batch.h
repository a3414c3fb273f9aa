// A statement bound to lists sent as one batch where the backend can.
//
// POCO 1.11 runs such a statement once per row, one round trip (or more)
// each.  On PostgreSQL the rows go through libpq's pipeline mode instead:
// the statement is prepared once and every row is bound and executed in the
// same stream, and the answers are read as they come
// (postgresql/list_pipeline.cpp); on MariaDB they go as one array execution
// of the client library, or row by row as before where the array cannot
// carry them or fails (mysql/list_array.cpp).  Nothing a script sees changes: each row
// is still a statement of its own, the count is the sum of the rows'
// counts, and a failing row is reported as the data layer's per-row
// execution reports it, the rows before it written under auto-commit and
// none after it.
//
// Only INSERT, UPDATE, DELETE and REPLACE statements that return no rows
// take this path; anything else, and
// anything the batch cannot tell for sure before the first row runs, goes
// the data layer's way.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include <Poco/Data/Statement.h>
#include <Poco/Exception.h>

#include "connector/connector.h"
#include "connector/statement/per_row_count.h"

namespace dbi {

struct ListBatchRun {
    enum class Outcome { NotTaken, Ran, Failed };
    Outcome outcome = Outcome::NotTaken;
    std::size_t affected = 0;                 // Ran: the rows all rows affected
    std::optional<ListRowFailure> failure;    // Failed: the row that failed, when one did
    std::unique_ptr<Poco::Exception> error;  // Failed: what the server said, as the connector says it
};

// Runs the statement's rows as one batch, or answers NotTaken having run
// nothing.  The bindings have passed CheckBindings.
ListBatchRun RunListBatch(Poco::Data::Statement& stmt, const Connector& connector);

}  // namespace dbi
