// dbi_exec_direct(session, sql): runs one SQL text by direct execution on a
// PostgreSQL, MySQL or ODBC session (no preparation, no parameters, no
// annotations, no listeners) and answers [0, rows or affected count] or
// [1, message].  Results are converted with the zero result settings: names
// as every result, NULL as zero values, narrow strings.
#pragma once

#include <zorn.h>

#include "session/registry.h"

namespace dbi {

// Runs the SQL text of sqlArg on the session and writes the result of the
// first data set (or the affected count) into slot.  Data-layer errors are
// thrown as Poco::Exception.
void ExecuteDirect(ZContext* ctx, const SessionPtr& session, const TObject* sqlArg, TObject* slot);

}  // namespace dbi
