// What a statement kept to run again on later calls needs from the
// connector: telling when the server or the library no longer accepts it
// because a table under it changed, and letting go of the rows its last
// execution read.
#pragma once

#include <Poco/Data/Statement.h>
#include <Poco/Exception.h>

#include "connector/connector.h"

namespace dbi {

// Whether statements of this connector may be kept and run again on later
// calls.  Not through the SQLite ODBC driver: after a schema change it
// prepares the statement again by itself and reads the first execution
// with the old columns, without a word.
bool MayKeepStatements(const Connector& connector);

// True when `error`, thrown by executing a statement that ran before on
// the same connection, says that the statement was made for tables as
// they were and must be made again: PostgreSQL's "cached plan must not
// change result type" (SQLSTATE 0A000, also through psqlODBC), MariaDB's
// "Prepared statement needs to be re-prepared" (1615, also through its
// ODBC driver), SQLite's schema change (the connector's own refusal of a
// changed column set, or SQLITE_SCHEMA through the SQLite ODBC driver),
// and a changed column set seen by the library (RefuseChangedColumns).
bool IsStaleCachedStatement(const Connector& connector, const Poco::Exception& error);

// After an execution of a kept statement: throws, as IsStaleCachedStatement
// recognises, when the statement's result columns are no longer the ones
// the library made its row buffers for (the server re-prepared it by
// itself after the table changed).
void RefuseChangedColumns(Poco::Data::Statement& kept);

// Whether any value is bound as a list of rows (one execution per row, or
// arrays): such statements hold their lists and are not kept.
bool BindsSeveralRows(Poco::Data::Statement& stmt);

// Frees the rows the statement's last execution read into the library's
// columns and those it left unread, leaving the statement ready to run
// again from its first row and the connection free for other statements.
void ReleaseRows(Poco::Data::Statement& kept, const Connector& connector);

}  // namespace dbi
