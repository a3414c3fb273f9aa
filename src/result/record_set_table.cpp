#include "result/record_set_table.h"

#include <limits>
#include <string>
#include <vector>

#include "plugin/table_cursor.h"
#include "result/column_names.h"
#include "result/column_value.h"
#include "result/record_set_source.h"

namespace dbi {
namespace {

int32_t size_hint(std::size_t n) {
    return n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                             : static_cast<int32_t>(n);
}

}  // namespace

void CountToHost(ZContext* ctx, TObject* slot, int64_t count) {
    if (count >= INT32_MIN && count <= INT32_MAX) {
        Zorn_SetInt(ctx, slot, static_cast<int32_t>(count));
    } else {
        Zorn_SetInt64(ctx, slot, count);
    }
}

void ResultToTable(ZContext* ctx, int64_t affected, ResultSource& source, TObject* slot,
                   const ResultSettings& settings) {
    Zorn_FreeObjectContent(slot);
    const std::size_t columns = source.columnCount();
    if (columns == 0) {
        CountToHost(ctx, slot, affected);
        return;
    }

    std::vector<std::string> names;
    std::vector<int> types;
    std::vector<HostValueRules> rules;
    names.reserve(columns);
    types.reserve(columns);
    rules.reserve(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        names.push_back(source.columnName(c));
        types.push_back(source.columnType(c));
        rules.push_back(ColumnRules(names.back(), settings.wide, settings.fromCharset, settings.toCharset));
    }
    const std::vector<std::string> keys = ColumnKeys(names, settings);

    const std::size_t rows = source.rowCount();
    Zorn_ForceTable(ctx, slot, size_hint(rows));
    ZTable* outer = slot->v.t;
    // Rows after the first are keyed by the first row's key string objects,
    // which the host then shares instead of looking the texts up (zorn.h,
    // Zorn_HashSet).  The first row lives as long as the result table.
    std::vector<const TObject*> keyObjects(columns, nullptr);
    for (std::size_t r = 0; r < rows; ++r) {
        TObject* rowValue = Zorn_HashSetInt(ctx, outer, static_cast<int32_t>(r));
        Zorn_ForceTable(ctx, rowValue, size_hint(columns));
        ZTable* row = rowValue->v.t;
        for (std::size_t c = 0; c < columns; ++c) {
            TObject* cell = r == 0 ? Zorn_HashSetSZString(ctx, row, keys[c].c_str())
                                   : Zorn_HashSet(ctx, row, keyObjects[c]);
            if (r == 0) keyObjects[c] = &EntryOf(cell)->key;
            const Poco::Dynamic::Var value = source.value(r, c);
            ColumnValueToHost(ctx, types[c], value, cell, settings.nullAsNil, rules[c]);
        }
    }
}

void RecordSetToTable(ZContext* ctx, int64_t affected, Poco::Data::RecordSet& recordSet, TObject* slot,
                      const ResultSettings& settings) {
    RecordSetSource source(recordSet);
    ResultToTable(ctx, affected, source, slot, settings);
}

}  // namespace dbi
