// One column of the script's data converted to its target column's type,
// by one rule set for both data shapes, NULLs kept.
#pragma once

#include "connector/copy/copy_rows.h"
#include "copy/copy_data.h"
#include "copy/copy_records.h"

namespace dbi {

// The column's cells as the target column takes them.  NULL for nil and
// missing cells (the caller leaves missing cells and nil cells of a NOT
// NULL column out of the row).  A value that does not fit raises
// Poco::Data::DataException "Field:{} type:{} mismatch {}!" (code 0).
CopyColumnValues ConvertCopyColumn(const CopyData& data, const CopyDataColumn& column,
                                   const CopyTargetColumn& target);

}  // namespace dbi
