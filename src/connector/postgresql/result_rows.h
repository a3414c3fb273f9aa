// The rows behind a PostgreSQL record set, as the server sent them.
//
// POCO 1.11's PostgreSQL statement executes with PQexecPrepared and keeps
// the whole text-format PGresult until the statement is executed again or
// destroyed; the record set holds the rows extracted from it, all of them
// or, under a limit or range, one slice.  The result is reached here so
// that a value the connector reads wrongly can be read again from the
// server's own text.
#pragma once

#include <cstddef>
#include <string>

#include <libpq-fe.h>

#include <Poco/Data/Statement.h>

namespace dbi {

struct PostgresRows {
    const PGresult* result = nullptr;  // null when there is none (see problem)
    std::size_t first = 0;             // result row of the record set's row 0
    std::string problem;               // why there is no result to read
};

// The executed result of a statement whose record set has `rows` rows and
// `columns` columns, with the result row of the record set's first row.
// The result is null, with the reason, when the statement is not a
// PostgreSQL statement, has not executed, or its result does not match the
// record set's shape.  The answer holds until the statement executes again
// (which may continue a limited execution without a new result).
PostgresRows PostgresResultRows(const Poco::Data::Statement& stmt, std::size_t rows, std::size_t columns);

}  // namespace dbi
