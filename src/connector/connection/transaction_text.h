// SQL text that begins a transaction, where a prepared statement would not
// keep it open.
//
// psqlODBC in auto-commit mode keeps a transaction that BEGIN or START
// TRANSACTION began when the text is executed directly, and statements
// then run inside it, prepared or not; the same text run as a prepared
// statement begins nothing that lasts, so what follows is committed at
// once and a later rollback undoes nothing.  Such a text is executed
// directly there.
#pragma once

#include <string>

#include "connector/connector.h"

namespace dbi {

// true when sql must run directly (ExecuteDirectly) for its transaction to
// hold on this connector.
bool BeginsTransactionOnlyDirectly(const Connector& connector, const std::string& sql);

// true when sql's first keyword (after blanks and comments) begins a
// transaction: BEGIN, or START TRANSACTION.
bool BeginsTransaction(const std::string& sql);

}  // namespace dbi
