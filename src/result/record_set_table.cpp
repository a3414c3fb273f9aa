#include "result/record_set_table.h"

#include <limits>
#include <string>
#include <vector>

#include "plugin/table_cursor.h"
#include "result/column_names.h"
#include "result/column_value.h"
#include "result/host_value.h"
#include "result/record_set_source.h"

namespace dbi {
namespace {

int32_t size_hint(std::size_t n) {
    return n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                             : static_cast<int32_t>(n);
}

// What delivering a result's columns takes besides their values: each
// column's record key and delivery rules.  They follow from the column
// names and the settings alone, and a statement run again delivers the
// same columns, so the last plan made on a thread serves its next result
// while names and settings are unchanged (converting and folding names
// cost as much as delivering a one-row result).
class ColumnPlan {
public:
    const ColumnPlan& For(const std::vector<std::string>& names, const ResultSettings& settings) {
        if (made_ && names == names_ && settings.caseMode == caseMode_ && settings.wide == wide_ &&
            settings.fromCharset == fromCharset_ && settings.toCharset == toCharset_)
            return *this;
        made_ = false;
        keys_ = ColumnKeys(names, settings);
        rules_.clear();
        rules_.reserve(names.size());
        for (const std::string& name : names)
            rules_.push_back(ColumnRules(name, settings.wide, settings.fromCharset, settings.toCharset));
        names_ = names;
        caseMode_ = settings.caseMode;
        wide_ = settings.wide;
        fromCharset_ = settings.fromCharset;
        toCharset_ = settings.toCharset;
        made_ = true;
        return *this;
    }

    const std::vector<std::string>& keys() const { return keys_; }
    const std::vector<HostValueRules>& rules() const { return rules_; }

private:
    bool made_ = false;
    std::vector<std::string> names_;
    int caseMode_ = 0;
    bool wide_ = false;
    std::string fromCharset_, toCharset_;
    std::vector<std::string> keys_;
    std::vector<HostValueRules> rules_;
};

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

    // The buffers of the last result on this thread serve the next: a
    // one-row result would otherwise spend more on allocating them than on
    // its values.  Nothing here calls back into the plug-in.
    thread_local std::vector<std::string> names;
    thread_local std::vector<int> types;
    thread_local std::vector<const TObject*> keyObjects;
    names.resize(columns);
    types.resize(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        names[c] = source.columnName(c);
        types[c] = source.columnType(c);
    }
    thread_local ColumnPlan lastPlan;
    const ColumnPlan& plan = lastPlan.For(names, settings);
    const std::vector<std::string>& keys = plan.keys();
    const std::vector<HostValueRules>& rules = plan.rules();

    const std::size_t rows = source.rowCount();
    Zorn_ForceTable(ctx, slot, size_hint(rows));
    ZTable* outer = slot->v.t;
    // Rows after the first are keyed by the first row's key string objects,
    // which the host then shares instead of looking the texts up (zorn.h,
    // Zorn_HashSet).  The first row lives as long as the result table.
    keyObjects.assign(columns, nullptr);
    for (std::size_t r = 0; r < rows; ++r) {
        TObject* rowValue = Zorn_HashSetInt(ctx, outer, static_cast<int32_t>(r));
        Zorn_ForceTable(ctx, rowValue, size_hint(columns));
        ZTable* row = rowValue->v.t;
        for (std::size_t c = 0; c < columns; ++c) {
            TObject* cell = r == 0 ? Zorn_HashSetSZString(ctx, row, keys[c].c_str())
                                   : Zorn_HashSet(ctx, row, keyObjects[c]);
            if (r == 0) keyObjects[c] = &EntryOf(cell)->key;
            PlainValue plain;
            if (source.plainValue(r, c, plain) &&
                ColumnValueToHost(ctx, types[c], plain, cell, settings.nullAsNil, rules[c]))
                continue;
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
