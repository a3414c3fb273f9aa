#include "session/session_error.h"

#include <mutex>

#include <fmt/format.h>

#include "connector/connection/error_text.h"
#include "connector/connection/liveness.h"
#include "plugin/text.h"
#include "session/session_connector.h"
#include "session/secrets.h"

namespace dbi {
namespace {

// The connection string the connector was opened with; empty when the
// session (or a pool session given back) can no longer tell it.
std::string connection_string_of(const SessionRecord& record) {
    try {
        if (record.session && record.session->impl() != nullptr) return record.session->impl()->connectionString();
    } catch (...) {
    }
    return {};
}

bool known_broken(const SessionPtr& session) {
    try {
        const std::lock_guard<std::mutex> lock(session->connection_lock());
        return ConnectionKnownBroken(ConnectorOf(session->session.get(), session->dialect));
    } catch (...) {
        return false;
    }
}

}  // namespace

std::string masked_for_session(const SessionPtr& session, const std::string& message) {
    return mask_url_in(message, session ? connection_string_of(*session) : std::string());
}

std::string session_error_text(const SessionPtr& session, const Failure& failure, bool toHostCodePage) {
    // Masked first: a one-line text no longer holds the connection string
    // as it was written.
    std::string text = masked_for_session(session, failure.message);
    if (session) text = ReadableErrorText(connector_of(session), text);
    if (failure.data_access && session && session->session && (failure.not_connected || known_broken(session))) {
        const char* lost = session->fromPool ? kPoolConnectionLost : kConnectionLost;
        // A closed connection's own message says nothing more than that.
        text = failure.not_connected ? std::string(lost) : fmt::format("{} ({})", lost, text);
    }
    const bool convert = failure.data_access && toHostCodePage && connector_of(session).can.messages_in_utf8;
    return convert ? utf8_to_local(text) : text;
}

}  // namespace dbi
