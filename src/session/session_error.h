// What a script is shown when work on a session fails.
//
// The data layer's messages may carry the session's whole connection
// string, password included (POCO's statements report a closed connection
// with nothing but that string), so every such message is masked with the
// session's own connection string.  A connection the client library knows
// to be gone is said to be lost, with what to do about it, whatever the
// failing call made of it.  Messages of connectors that give UTF-8 (ODBC)
// are converted to the host's narrow code page.
#pragma once

#include <string>

#include "plugin/guard.h"
#include "session/session_record.h"

namespace dbi {

inline constexpr const char* kConnectionLost = "connection lost; the session must be reopened";
inline constexpr const char* kPoolConnectionLost =
    "connection lost; close the session to give it back to its pool, and take another from the pool";

// Takes the session's connection lock: call it with the lock released.
// toHostCodePage false leaves a message in UTF-8 where the connector's
// messages are UTF-8 (Capabilities::messages_in_utf8: ODBC).
std::string session_error_text(const SessionPtr& session, const Failure& failure, bool toHostCodePage = true);

// message with the session's secrets masked, nothing else changed.
std::string masked_for_session(const SessionPtr& session, const std::string& message);

}  // namespace dbi
