// What a dbi_meta call asks the catalogue for: the kind word chooses the
// listing, the strings after it the catalog, schema and name patterns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "connector/statement/catalog.h"

namespace dbi {

// The listing a kind word names, ignoring case: "procs", "proc", "table",
// "pk", "fk", "tables"; none for any other word.
std::optional<CatalogKind> CatalogKindOf(const std::string& word);

// The patterns of the strings after the kind word.  Listings of one
// object ("proc", "table", "pk", "fk") read 1 to 3 strings as (name),
// (schema, name), (catalog, schema, name); listings of many ("procs",
// "tables") read (schema) or (catalog, schema), a third string ignored.
// Any other count asks for everything.
CatalogPatterns CatalogPatternsOf(CatalogKind kind, const std::vector<std::string>& strings);

}  // namespace dbi
