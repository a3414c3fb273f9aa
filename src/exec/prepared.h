// Prepared statements and their registry.
//
// dbi_stmt makes a PreparedStmt and registers it under "stmt$N"; the other
// statement functions find it by that name.  The registry holds a shared
// handle, and an execution running on another thread holds its own, so
// dbi_stmt_close never frees a statement in use: the last holder does.
//
// The statement, its binder and its targets' frames belong to the session:
// they are read, executed and replaced only while that session is in use
// (SessionUse), which also makes two threads running one prepared
// statement take turns.
#pragma once

#include <memory>
#include <string>

#include "exec/bound_statement.h"
#include "exec/target_frames.h"
#include "session/session_record.h"

namespace dbi {

struct PreparedStmt {
    explicit PreparedStmt(SessionPtr session) : session(std::move(session)) {}
    // Frees the statement under its session's lock: freeing it talks to
    // the server on some connectors.
    ~PreparedStmt();
    PreparedStmt(const PreparedStmt&) = delete;
    PreparedStmt& operator=(const PreparedStmt&) = delete;

    const SessionPtr session;  // keeps the connection open while the statement exists
    std::string sql;           // the script's text, for binding afresh
    std::unique_ptr<BoundStatement> bound;
    TargetFrames frames;
};

using PreparedPtr = std::shared_ptr<PreparedStmt>;

// Registers the statement under the next "stmt$N" name and answers it.
std::string RegisterPrepared(PreparedPtr stmt);
// The statement of that name, or empty.
PreparedPtr FindPrepared(const std::string& name);
// No effect when the name is not registered.
void RemovePrepared(const std::string& name);

}  // namespace dbi
