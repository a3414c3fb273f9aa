/*
 * Writes the result record through the table that the constructor forces the result value into.
 * The status goes to key 0, and each payload setter writes key 1, so a later payload replaces an
 * earlier one.
 */
#include "plugin/result_table.h"

namespace dbi {

ResultTable::ResultTable(ZContext* ctx, TObject* result) : ctx_(ctx) {
    Zorn_ForceTable(ctx, result, 4);
    table_ = result->v.t;
}

TObject* ResultTable::slot(int32_t key) { return Zorn_HashSetInt(ctx_, table_, key); }

void ResultTable::set_status(int32_t status) { Zorn_SetInt(ctx_, slot(0), status); }

void ResultTable::set_integer(int32_t key, int32_t value) { Zorn_SetInt(ctx_, slot(key), value); }

void ResultTable::set_text(const char* text) { Zorn_SetString(ctx_, slot(1), text); }

void ResultTable::set_string(std::string_view text) {
    Zorn_SetStringEx(ctx_, slot(1), text.data(), static_cast<int32_t>(text.size()));
}

void ResultTable::set_flag(bool flag) { Zorn_SetInt(ctx_, slot(1), flag ? 1 : 0); }

void ResultTable::set_handle(ZAny* handle) { Zorn_SetTypeAny(ctx_, slot(1), handle); }

}  // namespace dbi
