// Reading the answers of libpq's pipeline mode, shared by the statements
// that run in one exchange and the lists sent in one batch.  Internal to
// this folder.
#pragma once

#include <libpq-fe.h>

#include "connector/postgresql/result_source.h"

namespace dbi {

// The next answer of the pipeline; null at the end of one query's answers.
PostgresResultPtr NextPostgresResult(PGconn* conn);

// Reads and drops answers up to the next Sync; false when the connection
// failed before it.
bool SkipToPostgresSync(PGconn* conn);

}  // namespace dbi
