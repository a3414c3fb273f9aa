// The text a date-time is bound as where the connector would drop its
// fraction or add a zone.
#include <string>

#include <gtest/gtest.h>

#include "connector/statement/exact_binding.h"

namespace dbi {
namespace {

struct TextCase {
    Poco::DateTime value;
    const char* text;
};

TEST(ZonelessDateTimeText, KeepsTheFractionAndNoZone) {
    const TextCase cases[] = {
        {Poco::DateTime(2024, 2, 29, 13, 14, 15, 678), "2024-02-29T13:14:15.678"},
        {Poco::DateTime(2024, 2, 29, 13, 14, 15), "2024-02-29T13:14:15.000"},
        {Poco::DateTime(1999, 12, 31, 23, 59, 59, 1, 9), "1999-12-31T23:59:59.001009"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(ZonelessDateTimeText(c.value), c.text);
}

}  // namespace
}  // namespace dbi
