// Affected-row counts reach the script whole: list executions sum their
// rows in 64 bits, and a count past the 32-bit range is not wrapped.
#include <gtest/gtest.h>

#include <cstdint>

#include <zorn.h>

#include "result/record_set_table.h"

namespace dbi {
namespace {

TEST(AffectedRows, KeepTheirValueBeyondThirtyTwoBits) {
    const struct {
        int64_t count;
        uint8_t type;
    } cases[] = {{0, ZT_INT}, {INT32_MAX, ZT_INT}, {int64_t{INT32_MAX} + 1, ZT_INT64}, {5000000000, ZT_INT64}};
    ZContext* ctx = Zorn_NewContext(nullptr, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        TObject* slot = Zorn_NewObject();
        CountToHost(ctx, slot, c.count);
        EXPECT_EQ(+slot->type, +c.type);
        EXPECT_EQ(Zorn_AsInt64(slot), c.count);
        Zorn_FreeObjectContent(slot);
        Zorn_FreeObj(slot);
    }
    Zorn_FreeContext(ctx);
}

}  // namespace
}  // namespace dbi
