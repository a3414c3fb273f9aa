// The plug-in's own threads for statements that run in the background.
//
// POCO 1.11's asynchronous statements are not used: it runs at most 16 at
// once (the 17th fails), its wait() rethrows a copy sliced to
// Poco::Exception with code 0, and a statement destroyed while its
// execution runs is used after it was freed.
//
// The pool is bounded.  Each session has a queue: its tasks run one at a
// time, in the order they were submitted, each holding the session's lock
// (SessionUse) while it runs, so none overlaps a synchronous call on that
// session.  A worker never sits blocked on one session while tasks of
// other sessions wait: a session whose connection is busy (a script's own
// call on it) is passed over and tried again.
//
// At library unload (or process exit) the pool stops taking tasks, drops
// the ones not started and waits for the running ones for a bounded time;
// a worker still running after that is left to finish on its own, holding
// what it uses.
#pragma once

#include <exception>
#include <functional>

#include "session/session_record.h"
#include "session/session_use.h"

namespace dbi {

// Runs with the session in use, or with null and the error when the use
// could not be taken (a session whose connection is gone, a pool session
// given back); must not throw: it records its own outcome.
using SessionTask = std::function<void(SessionUse* use, std::exception_ptr error)>;

// Queues task behind the session's earlier tasks.  Throws
// Poco::IllegalStateException once the pool is stopping.
void SubmitSessionTask(SessionPtr session, SessionTask task);

}  // namespace dbi
