// An executed statement's result into the script: the payload slot of the
// call, or the variables its annotations named (`@@`, `@meta`, `@result`).
#pragma once

#include <cstddef>

#include <zorn.h>

#include "exec/bound_statement.h"

namespace dbi {

// Every data set of the execution: with further data sets (ODBC), the i-th
// goes into the i-th `@result` variable and the rest into [0], [1], ... of
// the payload; otherwise as DeliverCurrentDataSet.
void DeliverResults(ZContext* ctx, BoundStatement& bound, std::size_t affected, TObject* slot);

// The current data set only: its description into the first `@meta`
// variable, then its rows into the `@@` targets when there are any, else
// into slot.  A text that ran directly gives its count.
void DeliverCurrentDataSet(ZContext* ctx, BoundStatement& bound, std::size_t affected, TObject* slot);

}  // namespace dbi
