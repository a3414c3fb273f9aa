// What the connectors need before the plug-in runs its first statement:
// the repairs of POCO 1.11 and of drivers that cannot be made per session.
#pragma once

namespace dbi {

// Runs each start-up repair once; later calls return the first answer.
// false when one of them could not be made (the statements it guards are
// then refused or, for the ODBC repair, left as the library has them).
bool PrepareConnectors() noexcept;

}  // namespace dbi
