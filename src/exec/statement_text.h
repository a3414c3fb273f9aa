// A statement's SQL text made ready for its connector.  Both execution
// forms (dbi_exec and direct execution) take their text through here, so
// the steps always run, and in this order:
//   1. a text holding a NUL byte is refused: the drivers would cut it there
//      and run only what comes before;
//   2. ODBC text is converted from the configured SQL encoding to UTF-8
//      (before markers are looked for, so they are found in the text the
//      driver reads);
//   3. markers are rewritten for the connector: `?` becomes $1, $2, ... on
//      PostgreSQL, and in named mode `:name` becomes the connector's
//      positional marker (numbered together with the `?`s); on PostgreSQL,
//      a `$` and digits that are no parameter are written so the connector
//      does not count them; a `:name` in a text whose call binds no named
//      value is noted, for RefuseUnboundNames;
//   4. on MySQL, columns the connector would crash on or cannot read are
//      refused before anything executes;
// and statements on it are made by the connector's own rule (NewStatement).
// Once the binder knows its values, declareParameterTypes() writes their
// types into the text where the connector would send them untyped
// (PostgreSQL).
// Direct execution takes steps 1 and 2 only: its text goes to the server
// as written.
//
// Construction needs the session in use (its connection lock held), since
// step 4 asks the server.
#pragma once

#include <string>
#include <vector>

#include <Poco/Data/Statement.h>

#include "connector/statement/parameter_types.h"
#include "connector/statement/sql_markers.h"
#include "session/session_use.h"

namespace dbi {

class StatementText {
public:
    // A text for a statement with parameters; namedMode says whether `:name`
    // parameters are in use (their names are then kept, in SQL order).
    StatementText(const SessionUse& use, std::string sql, bool namedMode);

    // A text for direct execution.
    static StatementText Direct(const SessionUse& use, std::string sql);

    const std::string& sql() const { return sql_; }
    // The `:name` parameters in SQL order, duplicates kept (named mode only).
    const std::vector<std::string>& names() const { return names_; }
    // Every `?` and `:name` marker in SQL order (named mode only).
    const std::vector<ParamMarker>& markers() const { return markers_; }

    // Throws "can't found named param NAME" for the first `:name` of a text
    // whose call binds no named value: the servers would read a syntax
    // error at the colon, and SQLite count a parameter with no value.
    // Where the engine reads `:name` markers itself (SQLite, not through
    // ODBC) positional values bind to them in order, as they always have:
    // with `positionalValues` there the text stands.  Called after binding, so that what the binder refuses
    // is said first.
    void RefuseUnboundNames(const Connector& connector, bool positionalValues) const;

    // The parameters declared with the types of the values bound to them
    // (marker order), where the connector needs that in the text.
    void declareParameterTypes(const SessionUse& use, const ParameterTypes& types);

    // A statement holding the text, made the connector's way.
    Poco::Data::Statement NewStatement(const SessionUse& use) const;

private:
    StatementText() = default;

    std::string sql_;
    std::vector<std::string> names_;
    std::vector<ParamMarker> markers_;
    std::string unboundName_;  // the first `:name` when the call binds none
};

}  // namespace dbi
