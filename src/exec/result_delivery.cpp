/*
 * Writes an executed statement's result into the call's payload slot or into the variables its
 * binder's targets name. A statement that ran directly yields only its affected count, and rows
 * the binder read natively go straight to DeliverOne. Otherwise a RecordSet over the Poco
 * statement becomes the first source and any further data sets are taken from the statement. With
 * further sets, DeliverDataSets spreads every set over the `@result` targets and the payload
 * table; with one, DeliverOne describes its columns and writes its rows.
 */
#include "exec/result_delivery.h"

#include <memory>
#include <vector>

#include <Poco/Data/RecordSet.h>

#include "connector/statement/further_results.h"
#include "result/output_targets.h"
#include "result/record_set_source.h"
#include "result/record_set_table.h"

namespace dbi {
namespace {

// Sets past the count of `@result` targets fill integer keys from 0 in the slot table: with three
// sets and one `@result`, set 0 goes to that variable and sets 1 and 2 to [0] and [1]. A null
// destination skips the rows but not the column description.
void DeliverDataSets(ZContext* ctx, const MyBinder& binder, const std::vector<ResultSource*>& sets,
                     std::size_t affected, TObject* slot) {
    const OutputTargets& targets = binder.targets();
    Zorn_FreeObjectContent(slot);
    Zorn_ForceTable(ctx, slot, static_cast<int32_t>(sets.size()));
    int32_t next = 0;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        TObject* dest = i < targets.result.size() ? VariableOf(ctx, targets.result[i])
                                                  : Zorn_HashSetInt(ctx, slot->v.t, next++);
        if (dest != nullptr) ResultToTable(ctx, static_cast<int64_t>(affected), *sets[i], dest, binder.settings());
        DescribeColumns(ctx, targets, *sets[i], binder.settings());
    }
}

// The description is written before the rows; when `@@` targets exist the rows go to them and slot
// keeps whatever it held.
void DeliverOne(ZContext* ctx, const MyBinder& binder, ResultSource& set, std::size_t affected, TObject* slot) {
    const OutputTargets& targets = binder.targets();
    DescribeColumns(ctx, targets, set, binder.settings());
    if (targets.into.empty()) {
        ResultToTable(ctx, static_cast<int64_t>(affected), set, slot, binder.settings());
    } else {
        DeliverIntoTargets(ctx, targets, set, binder.settings());
    }
}

// The slot's old content is freed first so that the count replaces it.
void DeliverCount(ZContext* ctx, std::size_t affected, TObject* slot) {
    Zorn_FreeObjectContent(slot);
    CountToHost(ctx, slot, static_cast<int64_t>(affected));
}

}  // namespace

void DeliverResults(ZContext* ctx, BoundStatement& bound, std::size_t affected, TObject* slot) {
    if (!bound.hasStatement()) return DeliverCount(ctx, affected, slot);
    if (ResultSource* rows = bound.nativeRows()) return DeliverOne(ctx, bound.binder(), *rows, affected, slot);
    Poco::Data::Statement& stmt = bound.statement();
    // recordSet is declared before first and so outlives it, and further keeps its sources alive
    // until delivery ends.
    Poco::Data::RecordSet recordSet(stmt);
    RecordSetSource first(recordSet, bound.connector());
    std::vector<std::unique_ptr<ResultSource>> further = TakeFurtherResults(stmt, bound.connector());
    // Only when the statement yields further sets does the first one go through DeliverDataSets
    // with them, instead of DeliverOne.
    if (!further.empty()) {
        std::vector<ResultSource*> sets{&first};
        for (auto& set : further) sets.push_back(set.get());
        DeliverDataSets(ctx, bound.binder(), sets, affected, slot);
        return;
    }
    DeliverOne(ctx, bound.binder(), first, affected, slot);
}

// Unlike DeliverResults, this never calls TakeFurtherResults, so only the current data set is
// read.
void DeliverCurrentDataSet(ZContext* ctx, BoundStatement& bound, std::size_t affected, TObject* slot) {
    if (!bound.hasStatement()) return DeliverCount(ctx, affected, slot);
    if (ResultSource* rows = bound.nativeRows()) return DeliverOne(ctx, bound.binder(), *rows, affected, slot);
    Poco::Data::RecordSet recordSet(bound.statement());
    RecordSetSource set(recordSet, bound.connector());
    DeliverOne(ctx, bound.binder(), set, affected, slot);
}

}  // namespace dbi
