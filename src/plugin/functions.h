// Every script function of the plug-in, by the name scripts call it with.
// Each has the host's calling convention: (context, arguments, count, result)
// returning 0 when the arguments are rejected (result untouched) and 1 when
// the call was handled (outcome in the result).
#pragma once

#include <cstdint>

#include <zorn.h>

namespace dbi {

int32_t dbi_session(ZContext* ctx, TObject* args, int32_t count, TObject* result);
int32_t dbi_pool(ZContext* ctx, TObject* args, int32_t count, TObject* result);
int32_t dbi_pool_session(ZContext* ctx, TObject* args, int32_t count, TObject* result);
int32_t dbi_close(ZContext* ctx, TObject* args, int32_t count, TObject* result);
int32_t dbi_check(ZContext* ctx, TObject* args, int32_t count, TObject* result);
int32_t dbi_exec(ZContext* ctx, TObject* args, int32_t count, TObject* result);
int32_t dbi_exec_direct(ZContext* ctx, TObject* args, int32_t count, TObject* result);
int32_t dbi_trans_begin(ZContext* ctx, TObject* args, int32_t count, TObject* result);
int32_t dbi_commit(ZContext* ctx, TObject* args, int32_t count, TObject* result);
int32_t dbi_rollback(ZContext* ctx, TObject* args, int32_t count, TObject* result);
int32_t dbi_listen(ZContext* ctx, TObject* args, int32_t count, TObject* result);
int32_t dbi_listen_remove(ZContext* ctx, TObject* args, int32_t count, TObject* result);
int32_t dbi_listen_check(ZContext* ctx, TObject* args, int32_t count, TObject* result);

}  // namespace dbi
