// Execution listeners: script functions, registered by name for the whole
// process, that dbi_exec calls before and after each statement.
#pragma once

#include <cstring>

#include <zorn.h>

namespace dbi {

enum class ListenerKind { BeforeExecute = 0, AfterExecute = 1 };

// Calls the listener of `kind`, if one is registered by name, with the
// session argument, the SQL argument as the script passed it, and `hook`;
// what it returns replaces `hook`.  A listener's own nested dbi_exec calls
// run no listener.
void RunListener(ZContext* ctx, ListenerKind kind, const TObject* sessionArg, const TObject* sqlArg, TObject* hook);

// What the before-listener of one call returned, for its after-listener:
// nil until then, freed with the call.  Held in place, as every call makes
// one whether a listener is registered or not.
class ListenerHook {
public:
    ListenerHook() {
        std::memset(&value_, 0, sizeof value_);
        value_.type = ZT_NIL;
    }
    ~ListenerHook() { Zorn_FreeObjectContent(&value_); }
    ListenerHook(const ListenerHook&) = delete;
    ListenerHook& operator=(const ListenerHook&) = delete;
    TObject* get() { return &value_; }

private:
    TObject value_;
};

}  // namespace dbi
