#include "connector/copy/copy_chunks.h"

#include <algorithm>
#include <memory>

#include <Poco/Exception.h>

namespace dbi {

namespace {

// Row by row in one transaction, to find the row that fails; then the rows
// before it again as one chunk, committed, and that row's error raised.
// Where the rows fail only together (a constraint checked at commit), each
// row is written on its own.
void Replay(CopyTransport& transport, const CopyRun& run, std::size_t first, std::size_t end, uint64_t& written) {
    std::size_t failing = first;
    std::unique_ptr<Poco::Exception> error;
    transport.begin();
    try {
        for (; failing < end; ++failing) transport.write(run, failing, failing + 1);
        transport.commit();
        written += end - first;
        return;
    } catch (const Poco::Exception& e) {
        error.reset(e.clone());
        transport.rollback();
    }
    if (failing == end) {
        for (std::size_t row = first; row < end; ++row) {
            transport.write(run, row, row + 1);
            ++written;
        }
        return;
    }
    if (failing > first) {
        transport.begin();
        try {
            transport.write(run, first, failing);
            transport.commit();
        } catch (const Poco::Exception&) {
            transport.rollback();
            throw;
        }
        written += failing - first;
    }
    error->rethrow();
}

}  // namespace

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
            // The rows before the failing one stay, its error is the copy's.
            Replay(transport, run, first, end, written);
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
