// dbi_meta(session, kind, patterns...): the catalogue of an ODBC session's
// data source as [0, rows] or [-1, message] (meta/catalog_table.h).  The
// kind word ("procs", "proc", "table", "pk", "fk", "tables", any case)
// chooses the listing, the strings after it its patterns
// (meta/catalog_request.h).  A session of another connector, or a kind word
// of none of those, leaves the result as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zorn.h>

#include "session/registry.h"

namespace dbi {

// Chooses the listing, reads it under the session's use and writes the
// result; returns 1 (the call was handled), with the result untouched when
// the session is not ODBC or the kind word is unknown.
int32_t DispatchCatalog(ZContext* ctx, const SessionPtr& session, const std::string& kind,
                        const std::vector<std::string>& patterns, TObject* result);

}  // namespace dbi
