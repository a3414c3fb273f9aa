// Every script function of the plug-in, by the name scripts call it with.
// Each has the host's calling convention: (context, arguments, count, result)
// returning 0 when the arguments are rejected (result untouched) and 1 when
// the call was handled (outcome in the result).
#pragma once

#include <cstdint>

#include <zorn.h>

namespace dbi {

// The one list of them, in the fixed order of the table handed to the host:
// DBI_SCRIPT_FUNCTIONS(X) applies X to each name.
#define DBI_SCRIPT_FUNCTIONS(X) \
    X(dbi_session)              \
    X(dbi_pool)                 \
    X(dbi_pool_session)         \
    X(dbi_close)                \
    X(dbi_check)                \
    X(dbi_exec)                 \
    X(dbi_exec_direct)          \
    X(dbi_exec_async)           \
    X(dbi_wait)                 \
    X(dbi_trans_begin)          \
    X(dbi_commit)               \
    X(dbi_rollback)             \
    X(dbi_stmt)                 \
    X(dbi_stmt_exec)            \
    X(dbi_stmt_done)            \
    X(dbi_stmt_close)           \
    X(dbi_copy)                 \
    X(dbi_copy_async)           \
    X(dbi_copy_raw)             \
    X(dbi_meta)                 \
    X(dbi_listen)               \
    X(dbi_listen_remove)        \
    X(dbi_listen_check)

#define DBI_DECLARE_SCRIPT_FUNCTION(name) int32_t name(ZContext* ctx, TObject* args, int32_t count, TObject* result);
DBI_SCRIPT_FUNCTIONS(DBI_DECLARE_SCRIPT_FUNCTION)
#undef DBI_DECLARE_SCRIPT_FUNCTION

}  // namespace dbi
