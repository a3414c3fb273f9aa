// The rows a per-row execution affected, counted over all its rows.
//
// A statement bound to lists runs once per row.  POCO 1.11's PostgreSQL
// and MySQL connectors keep the affected-row count of the execution that
// ran last only (StatementExecutor::execute sets it, StatementImpl::
// executeWithoutLimit returns it), so inserting three rows reports 1;
// ODBC's repeats the first row's count for every row (odbc/row_count.h);
// SQLite's adds them up.  A counter put in front of the first binding reads
// the count of each row before the next row is bound.
#pragma once

#include <cstddef>

#include <Poco/Data/StatementImpl.h>

#include "connector/backend.h"

namespace dbi {

class PerRowCount {
public:
    // Null when the statement runs once, or its connector counts itself.
    static PerRowCount* Attach(Poco::Data::StatementImpl& impl, Backend backend);

    // Called before each execution.
    virtual void Restart() = 0;
    // The rows affected by all rows, given what execute() returned.
    virtual std::size_t Total(std::size_t executeCount) const = 0;

protected:
    ~PerRowCount() = default;
};

}  // namespace dbi
