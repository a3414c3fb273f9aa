// The plug-in's record of one open session: the data-access session and
// dialect the session library handed out, and the lock that lets one
// statement at a time use its connection.
//
// Every use of the connection - executing and reading, describing, the
// last row id, transactions, direct execution, catalogue calls - holds
// `connection_lock` for its duration (SessionUse does).  Calls on one
// session queue; calls on different sessions never wait for each other.
// The registry lock is never held while this one is.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <veltsql/veltsql.h>

namespace dbi {

class SessionRecord {
public:
    explicit SessionRecord(veltsql::DBSessionPtr opened)
        : opened_(std::move(opened)), session(opened_->session), dialect(opened_->dialect) {}
    SessionRecord(const SessionRecord&) = delete;
    SessionRecord& operator=(const SessionRecord&) = delete;

    std::mutex& connection_lock() const { return connection_; }

private:
    // Declared first so that it is released last: the library's record is
    // what gives a pooled session back to its pool.
    veltsql::DBSessionPtr opened_;

public:
    const std::shared_ptr<Poco::Data::Session> session;  // empty = unusable
    const std::string dialect;                           // lower case, may be empty

private:
    mutable std::mutex connection_;
};

using SessionPtr = std::shared_ptr<SessionRecord>;

// The record for what the session library opened; empty for an empty pointer.
inline SessionPtr adopt_session(veltsql::DBSessionPtr opened) {
    return opened ? std::make_shared<SessionRecord>(std::move(opened)) : SessionPtr();
}

}  // namespace dbi
