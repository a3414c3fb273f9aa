// The failure promise of a bulk copy over a transport that remembers what
// it committed: under auto-commit the rows before the failing row stay
// written and are counted, the failing row's error is raised; inside the
// script's transaction nothing is committed.
#include <set>
#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "connector/copy/copy_chunks.h"

namespace dbi {
namespace {

// Rows in `bad` fail when written; rows in `late` are written but fail the
// commit that would keep them (a constraint checked at commit), and fail
// when written outside a transaction.  `scriptTransaction`: the script's
// own transaction is open, and nothing is committed.
class RecordingTransport : public CopyTransport {
public:
    RecordingTransport(std::set<std::size_t> bad, std::set<std::size_t> late, bool scriptTransaction)
        : bad_(std::move(bad)), late_(std::move(late)), open_(scriptTransaction) {}

    void begin() override { open_ = true; }
    void commit() override {
        for (std::size_t row : pending_)
            if (late_.count(row) != 0) throw Poco::Exception("row " + std::to_string(row) + " at commit");
        committed.insert(committed.end(), pending_.begin(), pending_.end());
        pending_.clear();
        open_ = false;
    }
    void rollback() override {
        pending_.clear();
        open_ = false;
    }
    void write(const CopyRun&, std::size_t first, std::size_t end) override {
        for (std::size_t row = first; row < end; ++row)
            if (bad_.count(row) != 0 || (!open_ && late_.count(row) != 0))
                throw Poco::Exception("row " + std::to_string(row));
        for (std::size_t row = first; row < end; ++row) (open_ ? pending_ : committed).push_back(row);
    }

    std::vector<std::size_t> committed;

private:
    std::set<std::size_t> bad_, late_;
    std::vector<std::size_t> pending_;
    bool open_ = false;
};

std::vector<std::size_t> Upto(std::size_t n) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < n; ++i) rows.push_back(i);
    return rows;
}

TEST(CopyChunks, RowsBeforeTheFailingRowStayWrittenAndCounted) {
    struct Case {
        const char* name;
        std::size_t chunk;
        std::set<std::size_t> bad, late;
        bool inTransaction;
        std::size_t kept;     // rows 0..kept-1 committed
        uint64_t counted;     // what the copy reports written
        std::string error;    // "" : none
    };
    const std::vector<Case> cases = {
        {"no failure, several chunks", 3, {}, {}, false, 7, 7, ""},
        {"failing row inside the first chunk", 10, {4}, {}, false, 4, 4, "row 4"},
        {"failing row in a later chunk", 3, {4}, {}, false, 4, 4, "row 4"},
        {"failing row first in its chunk", 3, {3}, {}, false, 3, 3, "row 3"},
        {"first row fails", 10, {0}, {}, false, 0, 0, "row 0"},
        {"two failing rows: the first one's error", 10, {2, 5}, {}, false, 2, 2, "row 2"},
        {"rows that fail only at commit", 10, {}, {5}, false, 5, 5, "row 5"},
        {"inside the script's transaction: the chunks before, uncommitted", 3, {4}, {}, true, 0, 3, "row 4"},
        {"inside the script's transaction, no failure", 3, {}, {}, true, 0, 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTransport transport(c.bad, c.late, c.inTransaction);
        const CopyTarget target;
        const std::vector<CopyColumnValues> values;
        const std::vector<CopyRun> runs = {CopyRun{{0}, 0, 7}};
        uint64_t written = 0;
        std::string error;
        try {
            WriteInChunks(transport, CopyWrite{target, values, runs, false}, c.chunk, c.inTransaction, written);
        } catch (const Poco::Exception& e) {
            error = e.message();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(written, c.counted);
        EXPECT_EQ(transport.committed, Upto(c.kept));
    }
}

}  // namespace
}  // namespace dbi
