#include "plugin/function_table.h"

#include <iterator>

#include "plugin/functions.h"

namespace dbi {
namespace {

// Fixed order; a function joins the table when it is built, in its place.
const ZornFuncEntry kFunctions[] = {
    {"dbi_session", &dbi_session},
    {"dbi_pool", &dbi_pool},
    {"dbi_pool_session", &dbi_pool_session},
    {"dbi_close", &dbi_close},
    {"dbi_check", &dbi_check},
    {"dbi_exec", &dbi_exec},
    {"dbi_exec_direct", &dbi_exec_direct},
    {"dbi_trans_begin", &dbi_trans_begin},
    {"dbi_commit", &dbi_commit},
    {"dbi_rollback", &dbi_rollback},
    {"dbi_listen", &dbi_listen},
    {"dbi_listen_remove", &dbi_listen_remove},
    {"dbi_listen_check", &dbi_listen_check},
};

}  // namespace

const ZornFuncEntry* function_table() { return kFunctions; }

int32_t function_count() { return static_cast<int32_t>(std::size(kFunctions)); }

}  // namespace dbi
