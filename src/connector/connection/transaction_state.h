// Whether the transaction a script began is still the one the server holds
// when the script commits it.
//
// PostgreSQL aborts a transaction at its first failed statement and answers
// the later COMMIT with a rollback that the client libraries report as
// success.  Natively, libpq tells the aborted state.  Through ODBC the
// driver may do one of three things, by its rollback-on-error setting
// (psqlODBC's Protocol=7.4-N): nothing (the transaction stays aborted),
// roll back the whole transaction at once and run what follows in a fresh
// one, or undo just the failed statement (its default, which keeps the
// transaction and is no failure).  The first two are told apart from the
// third by a transaction-local setting written when the transaction
// begins: it is gone, or cannot be read, when the transaction was lost.
#pragma once

#include "connector/connector.h"

namespace dbi {

// Called right after the data layer began a transaction; false when the
// transaction could not be marked (the connection broke), so that its
// commit could not tell it apart from a lost one.  Never throws.
bool MarkTransactionBegun(const Connector& connector) noexcept;

// True when the open transaction can no longer commit what it did: it was
// aborted, or rolled back behind the script's back.  Only asked while the
// data layer has a transaction open.  Never throws.
bool TransactionLost(const Connector& connector) noexcept;

}  // namespace dbi
