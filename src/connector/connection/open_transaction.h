// Ending whatever transaction a connection has open, however it began:
// through the data layer (which tracks only its own begin()), by a BEGIN
// or START TRANSACTION in SQL text, or implicitly with autocommit off.
#pragma once

#include <Poco/Data/Session.h>

#include "connector/connector.h"

namespace dbi {

// Whether the connection is inside a transaction, however it began: asked
// of the connection where the backend tells (PostgreSQL, MySQL/MariaDB,
// SQLite), else the data layer's own state (which knows only the
// transactions it began).  session is the session the connector is of.
bool InTransaction(const Connector& connector, Poco::Data::Session& session);

// Rolls back the connection's open transaction, if it has one; true when
// the connection is clean afterwards.  Never throws.
bool RollBackOpenTransaction(const Connector& connector) noexcept;

// Before a connection is closed: rolls back what manual-commit mode left
// uncommitted where closing would commit it (POCO 1.11's ODBC connector
// ends every session with a commit).  Other connectors need nothing: their
// servers roll back what a closed connection left open.  Never throws.
void RollBackBeforeClose(const Connector& connector) noexcept;

// Ends a transaction that SQL text (BEGIN, START TRANSACTION) opened on an
// ODBC connection in auto-commit mode, where the data layer's commit and
// rollback do nothing (an ODBC driver's SQLEndTran ends only what
// manual-commit mode opened) and the open transaction would be lost when
// the connection closes.  The database is told COMMIT or ROLLBACK; having
// nothing open is no failure.  Other connectors' commit and rollback send
// those words themselves: no-op.  Throws the driver's error otherwise.
void EndTransactionOpenedInSql(const Connector& connector, bool commit);

// Manual-commit mode stays on after a commit or a rollback.  POCO 1.11's
// PostgreSQL connector emulates it with a BEGIN when the mode is switched
// on and none after COMMIT or ROLLBACK, so from the first end of a
// transaction on the session auto-commits while its autoCommit feature
// still reads false.  Before the connection is used, a PostgreSQL session
// in manual-commit mode with no transaction open begins one (also after a
// COMMIT written in SQL).  Other connectors keep the mode themselves: no-op.
// Throws the data layer's exception when the BEGIN fails.
void KeepManualCommit(const Connector& connector);

}  // namespace dbi
