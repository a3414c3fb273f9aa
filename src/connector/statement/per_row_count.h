// The rows a per-row execution affected, counted over all its rows.
//
// A statement bound to lists runs once per row.  POCO 1.11's PostgreSQL
// and MySQL connectors keep the affected-row count of the execution that
// ran last only (StatementExecutor::execute sets it, StatementImpl::
// executeWithoutLimit returns it), so inserting three rows reports 1;
// ODBC's repeats the first row's count for every row (odbc/row_count.h);
// SQLite's adds them up.  A counter put in front of the first binding reads
// the count of each row before the next row is bound, and knows which row
// an execution that failed part-way stopped at (on SQLite too).
#pragma once

#include <cstddef>
#include <optional>

#include <Poco/Data/StatementImpl.h>

#include "connector/backend.h"

namespace dbi {

// Where an execution over a list stopped: row `row` (counting from 0) of
// `rows` failed after `before` rows had run; a driver that ran the list as
// one array may tell only how many rows it ran (no row).
struct ListRowFailure {
    std::optional<std::size_t> row;
    std::size_t rows = 0;
    std::size_t before = 0;
};

class PerRowCount {
public:
    // Null when the statement runs once, or binds its lists in one go.
    static PerRowCount* Attach(Poco::Data::StatementImpl& impl, Backend backend);

    // Called before each execution.
    virtual void Restart() = 0;
    // The rows affected by all rows, given what execute() returned.
    virtual std::size_t Total(std::size_t executeCount) const = 0;
    // After a failed execution: the row it failed on.
    virtual std::optional<ListRowFailure> Failed() const = 0;

protected:
    ~PerRowCount() = default;
};

}  // namespace dbi
