// Ending whatever transaction a connection has open, however it began:
// through the data layer (which tracks only its own begin()), by a BEGIN
// or START TRANSACTION in SQL text, or implicitly with autocommit off.
#pragma once

#include "connector/connector.h"

namespace dbi {

// Rolls back the connection's open transaction, if it has one; true when
// the connection is clean afterwards.  Never throws.
bool RollBackOpenTransaction(const Connector& connector) noexcept;

// Before a connection is closed: rolls back what manual-commit mode left
// uncommitted where closing would commit it (POCO 1.11's ODBC connector
// ends every session with a commit).  Other connectors need nothing: their
// servers roll back what a closed connection left open.  Never throws.
void RollBackBeforeClose(const Connector& connector) noexcept;

}  // namespace dbi
