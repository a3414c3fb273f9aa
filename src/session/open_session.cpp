/*
 * Opens a session once, asks its connector whether the URL needs amending, and when it does, drops
 * that session and opens another with the amended URL. pool_url runs the same probe but returns
 * only the URL, so the pool opens every session with it.
 */
#include "session/open_session.h"

#include <Poco/Exception.h>

#include "connector/connection/url_amendment.h"
#include "session/connect.h"
#include "session/session_connector.h"
#include "session/session_record.h"

namespace dbi {

SessionPtr open_session(const std::string& url) {
    SessionPtr session = adopt_session(OpenConnection(url));
    if (!session || !session->session) return session;
    const std::string amended = AmendedUrl(connector_of(session), url);
    if (amended.empty()) return session;
    // Drops this reference to the first session before the amended one is opened.
    session.reset();
    return adopt_session(OpenConnection(amended));
}

std::string pool_url(const std::string& url) {
    if (!UrlMayNeedAmending(url)) return url;
    try {
        const SessionPtr probe = adopt_session(OpenConnection(url));
        if (probe && probe->session) {
            std::string amended = AmendedUrl(connector_of(probe), url);
            if (!amended.empty()) return amended;
        }
    } catch (const Poco::Exception&) {
        // The pool reports the failure when it opens its first session.
    }
    return url;
}

}  // namespace dbi
