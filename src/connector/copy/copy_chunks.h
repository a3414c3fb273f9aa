// The failure promise of a bulk copy, once for every backend: rows go in
// chunks, each in a transaction of its own; a chunk that fails is rolled
// back and written again row by row in one transaction to find the failing
// row, then the rows before it are written again and committed, so that
// they stay written and the failing row's error is raised.  (Rows that
// fail only together, at commit, are written each on its own.)  Inside the
// script's transaction the chunks run in it, nothing is committed, and the
// first error is raised as it came.
//
// A commit costs the database a flush to disk, so chunks are large: the
// replay of a failed chunk is one pass in a transaction, not a commit per
// row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "connector/copy/copy_rows.h"

namespace dbi {

class CopyTransport {
public:
    virtual ~CopyTransport() = default;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Writes rows [first, end) of the run; throws Poco::Exception on failure.
    virtual void write(const CopyRun& run, std::size_t first, std::size_t end) = 0;
};

// rows per chunk: at least 1.  `written` grows as rows stay written.
void WriteInChunks(CopyTransport& transport, const CopyWrite& write, std::size_t chunk, bool inTransaction,
                   uint64_t& written);

// An identifier in double quotes, inner quotes doubled.
std::string QuoteIdentifier(const std::string& name);

}  // namespace dbi
