// Catalogue rows as the host table dbi_meta answers with: key 0 the status,
// key 1 the rows (0, 1, 2, ... in fetch order, each a table keyed by the
// catalogue's result-column names) or the error message.
#pragma once

#include <string>

#include <zorn.h>

#include "connector/statement/catalog.h"

namespace dbi {

// Replaces whatever result held with [0, rows].
void CatalogRowsToHost(ZContext* ctx, const CatalogRows& rows, TObject* result);

// Replaces whatever result held with [-1, message].
void CatalogFailureToHost(ZContext* ctx, const std::string& message, TObject* result);

}  // namespace dbi
