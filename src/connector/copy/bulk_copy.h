// Bulk copy, asked of the session's backend: describe the target table,
// create one, write rows.  Each backend does it through its own client
// library (src/connector/<backend>/copy.cpp); this is the one door.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "connector/connector.h"
#include "connector/copy/copy_rows.h"

namespace dbi {

// A generic column type for a created table; each backend names it.
enum class CopyColumnKind { Untyped, Integer, BigInteger, Real, DateTime, Text, Bytes };

// The target named by `parts` (one or two identifier parts, already
// checked), as the database resolves the name.  No columns: no such table.
CopyTarget ProbeCopyTarget(const Connector& connector, const std::vector<std::string>& parts, bool keys);

// Creates the table unless one of that name exists.  Throws
// Poco::NotImplementedException where the backend has no creation.
void CreateCopyTable(const Connector& connector, const std::vector<std::string>& parts,
                     const std::vector<std::pair<std::string, CopyColumnKind>>& columns);

// Writes the rows through the backend's bulk path (see copy_rows.h for the
// promise on failure).
void WriteCopyRows(const Connector& connector, const CopyWrite& write, uint64_t& written);

// True when the backend can update the row whose key is taken.
bool CopyCanMerge(const Connector& connector);

// The most identifier parts a target table's name may have: table and
// schema.table; catalog.schema.table where the database has catalogs that
// way (SQL Server).
std::size_t CopyTableNameParts(const Connector& connector);

}  // namespace dbi
