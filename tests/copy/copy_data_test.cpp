// Reading row-wise data: every row's keys land in their own columns, whatever
// order the rows name them in, whether the kernel shares the key objects
// between rows (short keys) or not (keys longer than it interns).
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zorn.h>

#include "copy/copy_data.h"

namespace dbi {
namespace {

using Row = std::vector<std::pair<std::string, int>>;

// "name=v,v,-" per column (- : the row has no such key), columns in order.
std::string Snapshot(const std::vector<Row>& rows) {
    ZContext* ctx = Zorn_NewContext(nullptr, nullptr);
    TObject* data = Zorn_NewHash(ctx, static_cast<int32_t>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ZTable* row = Zorn_ForceTable(ctx, Zorn_HashSetInt(ctx, data->v.t, static_cast<int32_t>(i)), 4)->v.t;
        for (const auto& [key, value] : rows[i]) Zorn_SetInt(ctx, Zorn_HashSetSZString(ctx, row, key.c_str()), value);
    }
    const CopyData snapshot = SnapshotCopyData(data);
    Zorn_FreeObjectContent(data);
    Zorn_FreeObj(data);
    Zorn_FreeContext(ctx);
    std::string out;
    for (const CopyDataColumn& column : snapshot.columns) {
        out += (out.empty() ? "" : " ") + column.name + "=";
        for (std::size_t r = 0; r < column.cells.size(); ++r)
            out += (r == 0 ? "" : ",") +
                   (column.cells[r].kind == kCellMissing ? std::string("-") : std::to_string(column.cells[r].integer));
    }
    return out;
}

TEST(CopyData, EachRowsKeysLandInTheirColumns) {
    const std::string longA(48, 'a'), longB(48, 'b');
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"same keys, same order", {{{"x", 1}, {"y", 2}}, {{"x", 3}, {"y", 4}}}, "x=1,3 y=2,4"},
        {"same keys, the order turned round", {{{"x", 1}, {"y", 2}}, {{"y", 4}, {"x", 3}}}, "x=1,3 y=2,4"},
        {"a key only in a later row, in the first row's slot",
         {{{"x", 1}}, {{"z", 5}, {"x", 3}}, {{"x", 6}}},
         "x=1,3,6 z=-,5,-"},
        {"long keys, not shared between rows",
         {{{longA, 1}, {longB, 2}}, {{longB, 4}, {longA, 3}}, {{longA, 5}}},
         longA + "=1,3,5 " + longB + "=2,4,-"},
        {"long and short keys mixed", {{{longA, 1}, {"x", 2}}, {{"x", 4}, {longA, 3}}},
         longA + "=1,3 x=2,4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Snapshot(c.rows), c.expected);
    }
}

}  // namespace
}  // namespace dbi
