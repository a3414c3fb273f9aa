// POCO's ODBC connector begins a transaction only in manual-commit mode and
// refuses in auto-commit mode, the mode ODBC sessions open in.  An ODBC
// session in auto-commit mode therefore leaves it for the transaction and
// goes back to it when the transaction ends, as the other connectors
// behave.
#pragma once

#include <Poco/Data/Session.h>

#include "connector/connector.h"

namespace dbi {

// Before the data layer's begin(): switches session to manual-commit mode
// where its connector begins in no other mode, no transaction is open and
// auto-commit is on.  True when it did: the transaction's end (or a failed
// begin) switches auto-commit back on.  Throws the data layer's exception.
bool LeaveAutoCommitToBegin(Poco::Data::Session& session, const Connector& connector);

}  // namespace dbi
