// A statement's result into the result slot of a script call.
//
// Without result columns the slot becomes the affected-row count
// (CountToHost).  Otherwise it becomes a 0-based array of row records, each
// a table keyed by column name (result/column_names.h) whose values are
// converted by ColumnValueToHost.  A SELECT without rows gives an empty table.
// Conversion errors of the data layer propagate; the slot may then hold a
// partly filled table.
#pragma once

#include <cstdint>

#include <Poco/Data/RecordSet.h>
#include <zorn.h>

#include "result/result_settings.h"
#include "connector/statement/result_source.h"

namespace dbi {

void RecordSetToTable(ZContext* ctx, int64_t affected, Poco::Data::RecordSet& recordSet, TObject* slot,
                      const ResultSettings& settings);

// An affected-row count: a 32-bit host integer, or a 64-bit one beyond
// that range (counts of list executions are summed in 64 bits).
void CountToHost(ZContext* ctx, TObject* slot, int64_t count);

// The same conversion for any source of rows.
void ResultToTable(ZContext* ctx, int64_t affected, ResultSource& source, TObject* slot,
                   const ResultSettings& settings);

}  // namespace dbi
