// The failure promise of a bulk copy, once for every backend: rows go in
// chunks, each in a transaction of its own; a chunk that fails is rolled
// back and written again row by row, each row on its own, so that the rows
// before the failing one stay written and the failing row's error is
// raised.  Inside the script's transaction the chunks run in it, nothing
// is committed, and the first error is raised as it came.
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
