/*
 * Implements dbi_meta. It checks the script arguments, finds the session and passes the kind word
 * and the patterns to DispatchCatalog. DispatchCatalog reads the listing while holding the
 * session's use, inside capture_failure. It records a driver error or a non-ODBC connector in
 * locals, and writes the host result only after the use has ended.
 */
#include "meta/meta.h"

#include <optional>

#include "connector/connection/error_text.h"
#include "connector/statement/catalog.h"
#include "exec/sql_text_encoding.h"
#include "meta/catalog_request.h"
#include "meta/catalog_table.h"
#include "plugin/functions.h"
#include "plugin/guard.h"
#include "plugin/host_api.h"
#include "plugin/text.h"
#include "session/session_error.h"
#include "session/session_use.h"

namespace dbi {
namespace {

// Patterns go to the driver as every text the plug-in sends it.
CatalogPatterns InDriverEncoding(const Connector& connector, CatalogPatterns patterns) {
    // Pointers let each present pattern be converted in place in this copy; absent patterns stay
    // absent, meaning no filter.
    for (std::optional<std::string>* part : {&patterns.catalog, &patterns.schema, &patterns.object})
        if (*part) ConvertSqlTextEncoding(connector, **part);
    return patterns;
}

// The driver's diagnostics as the session's other errors reach the script.
std::string ForHost(const SessionPtr& session, const Connector& connector, const std::string& message) {
    // The message is masked for the session first, and only then made readable for the connector.
    const std::string masked = ReadableErrorText(connector, masked_for_session(session, message));
    // Converts to the local set only when the connector reports its messages in UTF-8.
    return connector.can.messages_in_utf8 ? utf8_to_local(masked) : masked;
}

}  // namespace

int32_t DispatchCatalog(ZContext* ctx, const SessionPtr& session, const std::string& kind,
                        const std::vector<std::string>& patterns, TObject* result) {
    const std::optional<CatalogKind> listing = CatalogKindOf(kind);
    // An unknown kind word still counts as handled, with the result untouched.
    if (!listing) return 1;
    // Stays true unless the connector is found not to be ODBC, the only other case that leaves the
    // result as it was.
    bool odbc = true;
    std::optional<std::string> failed;
    CatalogRows rows;
    auto failure = capture_failure([&] {
        SessionUse use(session);
        const Connector& connector = use.connector();
        if (!connector.is_odbc()) {
            odbc = false;
            return;
        }
        rows = ReadCatalog(connector, *listing, InDriverEncoding(connector, CatalogPatternsOf(*listing, patterns)));
        // A nonzero status is a driver error returned rather than thrown, so its text is built
        // here while the connector is still in use.
        if (rows.status != 0) failed = ForHost(session, connector, rows.message);
    });
    if (failure) {
        // Outside the use: the message's masking takes the session's lock.
        CatalogFailureToHost(ctx, session_error_text(session, *failure), result);
    } else if (failed) {
        CatalogFailureToHost(ctx, *failed, result);
    } else if (odbc) {
        CatalogRowsToHost(ctx, rows, result);
    }
    return 1;
}

int32_t dbi_meta(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    Args args(argv, count);
    // Returns 0, rejecting the call, unless there is a handle followed by a kind word and every
    // later argument is a string.
    if (count < 2 || !args.is_handle(0)) return 0;
    for (int32_t i = 1; i < count; ++i)
        if (!args.is_string(i)) return 0;
    SessionPtr session = find_session(args.at(0));
    if (!session || !session->session) return 0;
    std::vector<std::string> patterns;
    // Patterns start after the kind word at index 1, so a call with two arguments passes none.
    for (int32_t i = 2; i < count; ++i) patterns.push_back(host_text(args.at(i)));
    return DispatchCatalog(ctx, session, host_text(args.at(1)), patterns, result);
}

}  // namespace dbi
