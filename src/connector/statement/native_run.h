// Running a statement through its connector's own client library instead
// of the data layer's execution machinery, where that is both faster and
// exactly equivalent for the script.
//
// The statement stays what the rest of the plug-in made and bound (its
// text, its bindings, its limit); only the execution and the reading of
// its rows go native.  A connector answers nullopt for what it does not
// run natively (a limit, lists, output parameters, several SQL statements,
// further data sets...), and the caller then runs the statement through
// RunStatement as before.  Whatever it runs natively must deliver what the
// data layer's record set would have delivered, value for value and type
// for type, and fail with the same kinds of errors.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include <Poco/Data/Statement.h>

#include "connector/connector.h"
#include "connector/statement/execute.h"
#include "connector/statement/result_source.h"

namespace dbi {

struct NativeRun {
    // Rows read or affected, as RunStatement answers.
    std::size_t affected = 0;
    // The whole result, read; never null (no columns for a statement that
    // yields none).  It holds nothing of the connection: the statement is
    // ready to run again and the connection free as soon as it is made.
    std::unique_ptr<ResultSource> rows;
};

// Runs stmt natively when its connector can; nullopt, with nothing done,
// when the statement must run through RunStatement.  Throws what
// RunStatement would throw for the same failure.
std::optional<NativeRun> RunNatively(Poco::Data::Statement& stmt, const Connector& connector, BindingCheck check);

// Tests compare both paths: while the environment variable DBI_NATIVE_RUNS
// was 0 when the plug-in was loaded (PKG_Init reads it, ReadNativeRunsSwitch),
// every statement runs through the data layer.  Tests that link the
// plug-in's objects, where no PKG_Init runs, switch it with
// SetNativeRunsForTesting; scripts cannot reach either.
constexpr const char* kNativeRunsSwitch = "DBI_NATIVE_RUNS";
void ReadNativeRunsSwitch();
void SetNativeRunsForTesting(bool on);

}  // namespace dbi
