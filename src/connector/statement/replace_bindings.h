// Values of a new call bound into a statement that already exists, so
// that what the server or the library prepared for it serves again.
#pragma once

#include <Poco/Data/Statement.h>

#include "connector/connector.h"

namespace dbi {

// Moves the bindings and extraction limits of `fresh` (bound, never run)
// into `kept`, when they bind alike: the same number of values, each of
// the same binding type, columns, rows and direction.  The next execution
// of `kept` then binds the new values from the first and, when it was
// paused by a limit, starts from its first row.  false, with `kept`
// untouched, when they do not bind alike or the connector cannot bind
// values again in place (ODBC's text bindings keep driver buffers of the
// values first bound, and the drivers refuse new texts bound in place).
bool ReplaceBindings(Poco::Data::Statement& kept, Poco::Data::Statement& fresh, const Connector& connector);

}  // namespace dbi
