// Values of a new call bound into a statement that already exists, so
// that what the server or the library prepared for it serves again.
#pragma once

#include <functional>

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

// The same without a statement of their own for the new values, where the
// connector allows it (SQLite, whose bindings hold nothing of the
// statement they are made for, and none bound as a bulk): `attach` binds
// them straight into `kept`, in place of its bindings and limits, which
// are put back when they do not bind alike or `attach` throws.  NotHere,
// with nothing done, on other connectors and for bulk bindings: use
// ReplaceBindings.
enum class InPlace { Bound, NotAlike, NotHere };
InPlace BindInPlace(Poco::Data::Statement& kept, const Connector& connector,
                    const std::function<void(Poco::Data::Statement&)>& attach);

}  // namespace dbi
