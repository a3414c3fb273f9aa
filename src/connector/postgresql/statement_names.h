// Server statements a connection no longer needs, let go of with the
// connection's next native exchange instead of a round trip of their own.
//
// A statement dropped from a session's cache would otherwise cost one
// DEALLOCATE exchange each: with more distinct texts than a session keeps,
// one per call.  The names wait with the connection (libpq instance data,
// freed when the connection is) until enough have gathered, and then go,
// each a DEALLOCATE, in front of the next statement run natively, in a
// part of the pipeline of their own (a Sync after them), and only while no
// transaction is open, so that a refusal (a name DISCARD ALL in SQL text
// took away) touches nothing of the script's.  A session given back to its
// pool lets go of all of them at once (PostgresRollBackOpen), so that its
// next taker finds none; a closed connection takes them with it.  Names are
// never reused, so a late DEALLOCATE cannot hit another statement.
// Internal to this folder; every call holds the connection's mutex.
#pragma once

#include <string>

#include <libpq-fe.h>

namespace dbi {

void DeallocatePostgresStatementLater(PGconn* conn, std::string name);

// True when enough names wait to go with the next exchange.
bool PostgresDeallocationsDue(const PGconn* conn);

// In pipeline mode: sends the waiting DEALLOCATEs and a Sync when they are
// due and the connection is idle; true when it sent them (the caller reads
// up to that Sync first).  false, with nothing sent, otherwise.
bool SendDuePostgresDeallocations(PGconn* conn);

// Outside pipeline mode, the connection idle: lets go of every waiting name
// in one exchange.  Refusals are dropped.
void DeallocateWaitingPostgresStatements(PGconn* conn);

}  // namespace dbi
