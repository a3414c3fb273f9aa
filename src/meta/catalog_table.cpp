/*
 * Writes catalogue rows or a failure into the host result value, after clearing whatever it held,
 * through ResultTable: status at key 0 and the payload at key 1.
 */
#include "meta/catalog_table.h"

#include <variant>

#include "plugin/result_table.h"

namespace dbi {
namespace {

// Text is set with its explicit length, so bytes after an embedded NUL are kept.
void SetValue(ZContext* ctx, TObject* slot, const CatalogValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        Zorn_SetStringEx(ctx, slot, text->data(), static_cast<int32_t>(text->size()));
    else if (const auto* small = std::get_if<int32_t>(&value))
        Zorn_SetInt(ctx, slot, *small);
    else
        Zorn_SetInt64(ctx, slot, std::get<int64_t>(value));
}

}  // namespace

void CatalogRowsToHost(ZContext* ctx, const CatalogRows& rows, TObject* result) {
    // The old content is freed first, so a result that held another type is rebuilt from nothing
    // before ResultTable forces it to a table.
    Zorn_FreeObjectContent(result);
    ResultTable out(ctx, result);
    out.set_status(0);
    TObject* list = out.slot(1);
    Zorn_ForceTable(ctx, list, static_cast<int32_t>(rows.rows.size()));
    ZTable* listTable = list->v.t;
    int32_t i = 0;
    for (const CatalogRow& row : rows.rows) {
        // Row keys count from 0 in the order of rows.rows.
        TObject* record = Zorn_HashSetInt(ctx, listTable, i++);
        Zorn_ForceTable(ctx, record, static_cast<int32_t>(row.size()));
        ZTable* recordTable = record->v.t;
        for (const auto& [key, value] : row) SetValue(ctx, Zorn_HashSetSZString(ctx, recordTable, key.c_str()), value);
    }
}

void CatalogFailureToHost(ZContext* ctx, const std::string& message, TObject* result) {
    Zorn_FreeObjectContent(result);
    ResultTable(ctx, result).fail(-1, message);
}

}  // namespace dbi
