// Ending whatever transaction a connection has open, however it began:
// through the data layer (which tracks only its own begin()), by a BEGIN
// or START TRANSACTION in SQL text, or implicitly with autocommit off.
#pragma once

#include "connector/connector.h"

namespace dbi {

// Rolls back the connection's open transaction, if it has one; true when
// the connection is clean afterwards.  Never throws.
bool RollBackOpenTransaction(const Connector& connector) noexcept;

}  // namespace dbi
