/*
 * Applies no correction to SQLite columns; the column list stays as it came.
 */
#include "result/record_set_parts.h"

namespace dbi {

void CorrectSqliteColumns(RecordSetParts&, std::vector<SourceColumn>&) {}

}  // namespace dbi
