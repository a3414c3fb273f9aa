#include "entry/function_table.h"

#include <iterator>

#include "plugin/functions.h"

namespace dbi {
namespace {

// In the order of the list; a function joins the table by joining the list.
const ZornFuncEntry kFunctions[] = {
#define DBI_TABLE_ENTRY(name) {#name, &name},
    DBI_SCRIPT_FUNCTIONS(DBI_TABLE_ENTRY)
#undef DBI_TABLE_ENTRY
};

}  // namespace

const ZornFuncEntry* FunctionTable() { return kFunctions; }

int32_t FunctionCount() { return static_cast<int32_t>(std::size(kFunctions)); }

}  // namespace dbi
