// The steps of readying a statement's text that belong to one backend,
// taken after its markers were rewritten (exec/statement_text.h gives the
// whole order):
//   - PostgreSQL: the connector counts every `$` and digits as a parameter,
//     in literals and comments too, so those that are no parameter are
//     written so it does not count them (postgresql/false_markers.h);
//   - MySQL: columns the connector would crash on or cannot read are
//     refused before anything executes, which asks the server
//     (mysql/columns.h), so the connection lock must be held.
// Other connectors take the text as it is.
#pragma once

#include <string>

#include "connector/connector.h"

namespace dbi {

// The text the connector's statement is given.  Throws the refusal of an
// unreadable column.
std::string FinishStatementSql(const Connector& connector, std::string sql);

}  // namespace dbi
