// Which texts begin a transaction: the first keyword after blanks and
// comments, in any letter case.
#include "connector/connection/transaction_text.h"

#include <gtest/gtest.h>

namespace dbi {
namespace {

TEST(BeginsTransaction, ReadsTheFirstKeyword) {
    const struct {
        const char* sql;
        bool begins;
    } cases[] = {
        {"BEGIN", true},
        {"  begin;", true},
        {"Begin Transaction", true},
        {"START TRANSACTION", true},
        {"start\n  transaction read only", true},
        {"-- note\n/* x */ BEGIN", true},
        {"/* BEGIN */ SELECT 1", false},
        {"START", false},
        {"STARTED", false},
        {"BEGINNER", false},
        {"begin_x", false},
        {"SELECT 'BEGIN'", false},
        {"COMMIT", false},
        {"", false},
        {"/* unterminated", false},
    };
    for (const auto& c : cases) EXPECT_EQ(BeginsTransaction(c.sql), c.begins) << c.sql;
}

}  // namespace
}  // namespace dbi
