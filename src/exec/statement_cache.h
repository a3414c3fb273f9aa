// The statements dbi_exec keeps with a session to run again, so that a
// text run many times is prepared once (on PostgreSQL, MariaDB and ODBC,
// once on the server) instead of once per call.
//
// A kept statement is found by the script's SQL text and taken when the
// new call's values bind alike (BoundStatement::Rebind: the same named
// mode and declared parameter types, the same kinds of values); one text
// may be kept several times, once per way its values bind.  At most
// kKeptStatementsPerSession are kept; the one used least recently goes
// first.  The cache lives in the session record (StatementCache) and, like
// every statement of the session, is used only under SessionUse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include <zorn.h>

#include "exec/bound_statement.h"
#include "session/session_record.h"
#include "session/session_use.h"

namespace dbi {

// Enough for the distinct texts of a script's loops; each kept statement
// holds a prepared statement on the server and its bound values.
constexpr std::size_t kKeptStatementsPerSession = 48;

class ExecStatementCache final : public StatementCache {
public:
    // The cache of the session in use, made when first asked for.
    static ExecStatementCache& Of(const SessionUse& use);

    // A kept statement of sql with this call's values bound into it, the
    // most recently used first; null when none binds them alike.  Throws
    // Poco::Exception for what the binder refuses.
    BoundStatement* Rebound(ZContext* ctx, const SessionUse& use, const std::string& sql, int32_t count,
                            const TObject* args);

    // Keeps a statement just made for sql in place of one of that text made
    // alike, if any (its values would not go into it), else beside them;
    // the least recently used one goes when the cache is full.  Answers it.
    BoundStatement* Keep(const std::string& sql, std::unique_ptr<BoundStatement> bound);

    // Forgets a kept statement (freeing it): its text is prepared anew on
    // its next call.
    void Drop(const BoundStatement* bound);

    void Clear() noexcept override;

private:
    struct Entry {
        std::string sql;
        std::unique_ptr<BoundStatement> bound;
    };
    using Entries = std::list<Entry>;  // most recently used first

    void Forget(Entries::iterator entry);

    Entries entries_;
    std::unordered_multimap<std::string, Entries::iterator> bySql_;
};

// Whether a statement may be kept: not where the connector cannot keep
// statements safely (MayKeepStatements); one that runs directly has nothing to
// keep, output parameters are written from the binder of the call that
// made them, and values bound as lists would stay held in memory.
bool Keepable(BoundStatement& bound);

}  // namespace dbi
