// The plug-in's record of one open session: the data-access session and
// dialect the session library handed out, and the lock that lets one
// statement at a time use its connection.
//
// Every use of the connection - executing and reading, describing, the
// last row id, transactions, direct execution - holds
// `connection_lock` for its duration (SessionUse does).  Calls on one
// session queue; calls on different sessions never wait for each other.
// The registry lock is never held while this one is.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <veltsql/veltsql.h>

#include "connector/connector.h"

namespace dbi {

// Statements that execution keeps with a session to run again (made and
// used only under the session's connection lock).  The session knows only
// that they must go before its connection does: freeing a statement talks
// to the server on some connectors.
class StatementCache {
public:
    virtual ~StatementCache() = default;
    // Frees every kept statement.  Never throws.
    virtual void Clear() noexcept = 0;
};

class SessionRecord {
public:
    explicit SessionRecord(veltsql::DBSessionPtr opened)
        : opened_(std::move(opened)), session(opened_->session), dialect(opened_->dialect) {}
    // Frees the kept statements, then runs the release hook, if any: the
    // last holder has let go, so nothing else can be using the connection.
    ~SessionRecord();
    SessionRecord(const SessionRecord&) = delete;
    SessionRecord& operator=(const SessionRecord&) = delete;

    std::mutex& connection_lock() const { return connection_; }

    // What must happen to the connection when the record goes, before the
    // session library gets it back (a pool session's reset).  Never throws
    // out of the destructor: a failing hook is ignored.
    void on_release(std::function<void(const SessionRecord&)> hook) { release_ = std::move(hook); }

    // Set while a transaction that dbi_trans_begin began on an ODBC session
    // in auto-commit mode runs in manual-commit mode: its end turns
    // auto-commit back on.  Read and written under the connection lock.
    bool autocommitSuspended = false;

    // What the session's driver reports itself as, kept by the first
    // SessionUse so that later ones need not ask it again (ConnectorOf).
    // Read and written under the connection lock.
    std::optional<std::string> driverProduct;

    // The session's connector, worked out by the first SessionUse: the
    // session and its driver stay the same for the record's life, and
    // working it out (names, casts, features) cost a tenth of a one-row
    // query.  Read and written under the connection lock.
    std::optional<Connector> connector;

    // Taken from a named pool: a lost connection is mended by giving the
    // session back and taking another, not by opening it again.
    bool fromPool = false;

    // What execution keeps for reuse on this connection; empty until it
    // keeps something.  Read, written and cleared under the connection lock.
    std::unique_ptr<StatementCache> statementCache;

    // Frees the kept statements now when the connection is free, else
    // leaves them to the call using it and to the record's end.
    void ReleaseStatementCacheIfIdle() noexcept;

private:
    // Declared first so that it is released last: the library's record is
    // what gives a pooled session back to its pool.
    veltsql::DBSessionPtr opened_;

public:
    const std::shared_ptr<Poco::Data::Session> session;  // empty = unusable
    const std::string dialect;                           // lower case, may be empty

private:
    mutable std::mutex connection_;
    std::function<void(const SessionRecord&)> release_;
};

using SessionPtr = std::shared_ptr<SessionRecord>;

// The record for what the session library opened; empty for an empty
// pointer.  When the record goes, work left uncommitted is rolled back
// before the connection closes (POCO's ODBC connector commits it on close;
// the other connectors' servers roll it back).  A pool session replaces
// this with its own return (pool_return.h).
SessionPtr adopt_session(veltsql::DBSessionPtr opened);

}  // namespace dbi
