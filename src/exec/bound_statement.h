// One statement made ready to run: its extra arguments parsed, its text
// prepared (StatementText), the statement made on the session and its
// values bound.  dbi_exec, dbi_stmt and dbi_exec_async all prepare through
// here, so every form takes the same steps in the same order.
//
// The record keeps the connector it was made for and the binder whose
// values the bindings refer to, together and in place (the binder refers
// to the connector): it is neither copied nor moved, and it lives as long
// as any execution of its statement.  Its statement belongs to the session
// it was made on: make it, execute it and read its result only while that
// session is in use (SessionUse), on whichever thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Poco/Data/Statement.h>
#include <zorn.h>

#include "bind/my_binder.h"
#include "connector/connector.h"
#include "connector/statement/parameter_types.h"
#include "connector/statement/result_source.h"
#include "session/session_use.h"

namespace dbi {

class BoundStatement {
public:
    // Parses the `count` extra arguments, prepares sql for the session's
    // connector and binds.  Throws Poco::Exception for what the binder,
    // the text or the data layer refuse.
    BoundStatement(ZContext* ctx, const SessionUse& use, std::string sql, int32_t count, const TObject* args);
    BoundStatement(const BoundStatement&) = delete;
    BoundStatement& operator=(const BoundStatement&) = delete;

    // Binds a new call's arguments in place of the values bound so far,
    // keeping the statement (and with it what the server or the library
    // prepared for it), when they bind alike: the same `:name` use, the
    // same number of values of the same kinds (type, scalar or list,
    // rows, direction).  Directives and result settings are the new
    // call's; a statement paused by a limit starts over.  false, with
    // nothing changed, when they do not bind alike: the caller makes a
    // new statement.  Throws Poco::Exception for what the binder refuses.
    bool Rebind(ZContext* ctx, const SessionUse& use, int32_t count, const TObject* args);

    // Whether other was made from its text in the same named mode with
    // values of the same declared types: then the two have the same final
    // text and one may stand for the other.
    bool madeAlike(const BoundStatement& other) const {
        return namedMode_ == other.namedMode_ && types_ == other.types_;
    }

    // Runs the statement once (execute-and-reset: a statement that ran to
    // its end, or failed, starts anew; one paused by a limit goes on) and
    // answers the rows read or affected.  A text that only begins a
    // transaction runs directly and yields no result.
    std::size_t Execute();

    // false for a text that runs directly: it has no statement and no rows.
    bool hasStatement() const { return stmt_.has_value(); }
    // The rows of the last execution when the connector ran it natively
    // (connector/statement/native_run.h); null when the data layer ran it
    // and its rows are the statement's record set.
    ResultSource* nativeRows() { return nativeRows_.get(); }
    // Lets go of the rows the last execution read, once they are
    // delivered: a statement kept for later calls would hold them until
    // its next execution.
    void ReleaseRows();
    Poco::Data::Statement& statement() { return *stmt_; }
    const MyBinder& binder() const { return *binder_; }
    const Connector& connector() const { return connector_; }

    // Whether the last execution read every row (false while a limit holds
    // more back).
    bool done() { return !stmt_ || ranNatively_ || stmt_->done(); }

private:
    const Connector connector_;
    std::unique_ptr<MyBinder> binder_;  // refers to connector_
    bool namedMode_ = false;
    std::vector<ParamMarker> markers_;
    ParameterTypes types_;  // what the values declared when the text was made
    std::string directSql_;
    std::optional<Poco::Data::Statement> stmt_;
    bool bindingsPassed_ = false;  // an execution has run with these bindings
    bool ranNatively_ = false;  // the last execution read its whole result natively
    std::unique_ptr<ResultSource> nativeRows_;
};

}  // namespace dbi
