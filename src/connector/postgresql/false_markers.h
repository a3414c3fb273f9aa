// The `$n` parameter markers of a PostgreSQL statement, as the server reads
// them.
//
// POCO 1.11's PostgreSQL connector counts every "$<digits>" of the text as a
// parameter (StatementExecutor.cpp, countOfPlaceHoldersInSQLStatement), also
// inside string literals, quoted identifiers, dollar-quoted bodies and
// comments, and prepares the statement with that count: `SELECT '$2', $1`
// then wants two values where the server has one parameter.  The text made
// here hides those false markers from the connector's count while the
// server reads the same statement.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dbi {

// The number of distinct `$n` parameters outside literals, identifiers and
// comments (distinct, as the connector counts them: `$1` twice is one).
std::size_t PostgresMarkerCount(std::string_view sql);

// The statement with every "$<digit>" that is not a parameter written so
// that the connector does not count it:
//   - in a string constant ('..', E'..', U&'..'), the constant is continued
//     after the `$` ('a$1' becomes 'a$' newline '1', which SQL reads as one
//     constant);
//   - a dollar-quoted body becomes an E'..' constant written the same way;
//   - a quoted identifier becomes its U&".." form, with `$` as \0024, and an
//     unquoted one is quoted so (lower-cased, as the server folds it);
//   - in a comment, a blank follows the `$`.
// Text without such a marker comes back unchanged.
std::string HidePostgresFalseMarkers(std::string_view sql);

}  // namespace dbi
