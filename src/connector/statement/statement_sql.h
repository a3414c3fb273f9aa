// The steps of readying a statement's text that belong to one backend,
// taken after its markers were rewritten (exec/statement_text.h gives the
// whole order):
//   - PostgreSQL: the connector counts every `$` and digits as a parameter,
//     in literals and comments too, so those that are no parameter are
//     written so it does not count them (postgresql/false_markers.h).
// Other connectors take the text as it is.  (MySQL's unreadable columns
// are refused by the statement itself, from the statement it prepares to
// run: mysql.h.)
#pragma once

#include <string>

#include "connector/connector.h"
#include "connector/statement/parameter_types.h"

namespace dbi {

// The text the connector's statement is given.
std::string FinishStatementSql(const Connector& connector, std::string sql);

// The finished text with the parameters declared as `types` (marker order)
// where the connector would otherwise send them untyped: on PostgreSQL each
// typed `$n` is written with its cast (postgresql.h,
// DeclarePostgresParameterTypes), and through ODBC to PostgreSQL each typed
// `?` (psqlODBC sends its parameters untyped as well).  Other connectors
// bind with the values' own types and take the text as it is.
std::string DeclareParameterTypes(const Connector& connector, std::string sql, const ParameterTypes& types);

}  // namespace dbi
