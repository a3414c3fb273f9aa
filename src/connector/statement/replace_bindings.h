// Values of a new call bound into a statement that already exists, so
// that what the server or the library prepared for it serves again.
#pragma once

#include <Poco/Data/Statement.h>

#include "connector/connector.h"

namespace dbi {

// A binding that hands its values to the native handle of the statement
// it was made for (ODBC's texts and empty binary values): when it moves
// into another statement it is pointed at that one's handle.
class NativeHandleBinding {
public:
    virtual void retarget(Poco::Data::Statement& to) = 0;

protected:
    ~NativeHandleBinding() = default;
};

// Moves the bindings and extraction limits of `fresh` (bound, never run)
// into `kept`, when they bind alike: the same number of values, each of
// the same binding type, columns, rows and direction.  The next execution
// of `kept` then binds the new values from the first and, when it was
// paused by a limit, starts from its first row.  false, with `kept`
// untouched, when they do not bind alike.  Bindings that use a native
// statement handle are pointed at kept's (NativeHandleBinding).
bool ReplaceBindings(Poco::Data::Statement& kept, Poco::Data::Statement& fresh, const Connector& connector);

}  // namespace dbi
