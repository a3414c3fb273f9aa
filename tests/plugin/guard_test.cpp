/*
 * Checks that capture_failure runs a callable and turns whatever it throws into a failure record,
 * with a status, a message and a data-access flag, and that it returns nothing when the callable
 * returns normally.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <Poco/Data/DataException.h>

#include "plugin/guard.h"

namespace dbi {
namespace {

TEST(Guard, TurnsEveryExceptionIntoAFailure) {
    struct Case {
        const char* what;
        void (*raise)();
        int status;
        std::string message;
        bool data_access;
    };
    // A data exception keeps its own code unless that code is 0, which reports -1. Every other
    // throw reports -1 with no data access, and a throw that is no exception at all gets the fixed
    // text "unknown error".
    const Case cases[] = {
        {"data error with a code", [] { throw Poco::Data::DataException("bad column", 42); }, 42, "bad column", true},
        {"data error with code 0 reports -1", [] { throw Poco::Data::DataException("no code"); }, -1, "no code", true},
        {"standard exception", [] { throw std::runtime_error("boom"); }, -1, "boom", false},
        {"anything else", [] { throw 7; }, -1, "unknown error", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto failure = capture_failure(c.raise);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->status, c.status);
        EXPECT_EQ(failure->message, c.message);
        EXPECT_EQ(failure->data_access, c.data_access);
    }
    EXPECT_FALSE(capture_failure([] {}).has_value());
}

}  // namespace
}  // namespace dbi
