#include "connector/copy/copy_chunks.h"

#include <algorithm>

#include <Poco/Exception.h>

namespace dbi {

void WriteInChunks(CopyTransport& transport, const CopyWrite& write, std::size_t chunk, bool inTransaction,
                   uint64_t& written) {
    chunk = std::max<std::size_t>(chunk, 1);
    for (const CopyRun& run : write.runs) {
        for (std::size_t first = run.first; first < run.end; first += chunk) {
            const std::size_t end = std::min(run.end, first + chunk);
            if (inTransaction) {
                transport.write(run, first, end);
                written += end - first;
                continue;
            }
            transport.begin();
            try {
                transport.write(run, first, end);
                transport.commit();
                written += end - first;
                continue;
            } catch (const Poco::Exception&) {
                transport.rollback();
            }
            // Again row by row: the rows before the failing one stay, its
            // error is the copy's.
            for (std::size_t row = first; row < end; ++row) {
                transport.write(run, row, row + 1);
                ++written;
            }
        }
    }
}

std::string QuoteIdentifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace dbi
