// The script functions the plug-in registers, in their fixed order.
#pragma once

#include <cstdint>

#include <zorn.h>

namespace dbi {

// The table handed to the host's register callback.
const ZornFuncEntry* FunctionTable();
int32_t FunctionCount();

}  // namespace dbi
