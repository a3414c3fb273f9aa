// Execution listeners: script functions, registered by name for the whole
// process, that dbi_exec calls before and after each statement.
#pragma once

#include <zorn.h>

namespace dbi {

enum class ListenerKind { BeforeExecute = 0, AfterExecute = 1 };

// Calls the listener of `kind`, if one is registered by name, with the
// session argument, the SQL argument as the script passed it, and `hook`;
// what it returns replaces `hook`.  A listener's own nested dbi_exec calls
// run no listener.
void RunListener(ZContext* ctx, ListenerKind kind, const TObject* sessionArg, const TObject* sqlArg, TObject* hook);

}  // namespace dbi
