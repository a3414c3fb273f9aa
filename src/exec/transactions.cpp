// dbi_trans_begin, dbi_commit, dbi_rollback: the data layer's begin, commit
// and rollback on the session behind a handle, under the session's lock.
//
// A commit first asks whether the transaction is still the server's: on
// PostgreSQL a transaction in which a statement failed is rolled back by
// the server at COMMIT while every client library reports success, so the
// script would believe its work was kept.  Such a transaction is rolled back
// here and the commit reports the failure.
//
// A connector that begins a transaction only in manual-commit mode leaves
// auto-commit mode for the transaction and goes back to it when the
// transaction ends (connector/connection/auto_commit_begin.h).  Where commit and
// rollback do nothing in auto-commit mode, a transaction the script opened
// with BEGIN in SQL is ended by the connector (connector/connection/open_transaction.h).
#include <functional>
#include <optional>
#include <string>

#include <Poco/Data/DataException.h>
#include <Poco/Data/Session.h>
#include <Poco/Exception.h>
#include <fmt/format.h>

#include "connector/connection/auto_commit_begin.h"
#include "connector/connection/liveness.h"
#include "connector/connection/open_transaction.h"
#include "connector/connection/transaction_state.h"
#include "plugin/functions.h"
#include "plugin/guard.h"
#include "plugin/host_api.h"
#include "plugin/result_table.h"
#include "session/registry.h"
#include "session/session_error.h"
#include "session/session_use.h"

namespace dbi {
namespace {

constexpr const char* kRolledBack =
    "the transaction was rolled back because a statement inside it failed; nothing of it was committed, run it "
    "again";

enum class MessageText { AsIs, ToHostCodePage };

// The one procedure of the three functions: `work` runs under the session's
// lock and returns a failure message of its own, or nothing.
int32_t OnSession(ZContext* ctx, TObject* argv, int32_t count, TObject* result, MessageText text,
                  const std::function<std::optional<std::string>(SessionUse&)>& work) {
    Args args(argv, count);
    if (!args.is_handle(0)) return 0;
    ResultTable out(ctx, result);
    SessionPtr session = find_session(args.at(0));
    if (!session || !session->session) {
        out.fail(1, "can't found db session");
        return 1;
    }
    std::optional<std::string> refusal;
    if (auto failure = capture_failure([&] {
            SessionUse use(session);
            refusal = work(use);
        })) {
        out.fail(failure->status, session_error_text(session, *failure, text == MessageText::ToHostCodePage));
    } else if (refusal) {
        out.fail(1, *refusal);
    } else {
        out.set_status(0);
        out.set_integer(1, 1);
    }
    return 1;
}

// Auto-commit goes back on only once nothing is open: switching it on would
// commit what is.
void ResumeAutocommit(SessionUse& use) {
    SessionRecord& record = *use.session();
    if (!record.autocommitSuspended) return;
    use.data().setFeature("autoCommit", true);
    record.autocommitSuspended = false;
}

void Begin(SessionUse& use) {
    // Setting a driver's auto-commit off need not reach the server, so a
    // broken connection would begin a transaction nothing can commit.
    if (ConnectionKnownBroken(use.connector())) throw Poco::Data::ConnectionFailedException("no transaction was begun");
    Poco::Data::Session& data = use.data();
    const bool suspend = LeaveAutoCommitToBegin(data, use.connector());
    if (suspend) use.session()->autocommitSuspended = true;
    bool begun = false;
    try {
        data.begin();
        begun = true;
        if (!MarkTransactionBegun(use.connector()))
            throw Poco::Data::ConnectionFailedException("the transaction could not be begun on the server");
    } catch (...) {
        // Only what this call began is undone; a transaction already open
        // (a second begin) stays as it was.
        if (suspend || begun) {
            try {
                data.rollback();
                ResumeAutocommit(use);
            } catch (...) {
            }
        }
        throw;
    }
}

enum class Ending { Commit, Rollback };

// The data layer ends what it began; a transaction that SQL text opened
// under auto-commit is ended by the connector.
void End(SessionUse& use, Ending ending) {
    // Some connectors end nothing on the server in auto-commit mode and
    // would answer success on a connection that is gone.
    if (ConnectionKnownBroken(use.connector()))
        throw Poco::Data::ConnectionFailedException(ending == Ending::Commit
                                                        ? "nothing left open was committed"
                                                        : "the server rolls back what was left open");
    const bool begunHere = use.session()->autocommitSuspended;
    if (ending == Ending::Commit) {
        use.data().commit();
    } else {
        use.data().rollback();
    }
    ResumeAutocommit(use);
    if (!begunHere) EndTransactionOpenedInSql(use.connector(), ending == Ending::Commit);
}

}  // namespace

int32_t dbi_trans_begin(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    return OnSession(ctx, argv, count, result, MessageText::AsIs, [](SessionUse& use) -> std::optional<std::string> {
        Begin(use);
        return std::nullopt;
    });
}

int32_t dbi_commit(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    return OnSession(ctx, argv, count, result, MessageText::ToHostCodePage,
                     [](SessionUse& use) -> std::optional<std::string> {
                         if (use.data().isTransaction() && TransactionLost(use.connector())) {
                             if (ConnectionKnownBroken(use.connector()))
                                 throw Poco::Data::ConnectionFailedException(
                                     "the connection broke inside the transaction; nothing of it was committed");
                             try {
                                 use.data().rollback();
                                 ResumeAutocommit(use);
                             } catch (const Poco::Exception& e) {
                                 // Nothing was committed either way; say why the end failed too.
                                 return fmt::format("{}; ending it failed: {}", kRolledBack, e.displayText());
                             }
                             return std::string(kRolledBack);
                         }
                         End(use, Ending::Commit);
                         return std::nullopt;
                     });
}

int32_t dbi_rollback(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    return OnSession(ctx, argv, count, result, MessageText::ToHostCodePage,
                     [](SessionUse& use) -> std::optional<std::string> {
                         End(use, Ending::Rollback);
                         return std::nullopt;
                     });
}

}  // namespace dbi
