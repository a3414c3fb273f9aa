// Where an execution delivers into script variables besides its result:
// the `@@` targets, the `@meta` variables and the variables of further result
// sets.  The binder reads them from a statement's annotations; result
// delivery fills them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zorn.h>

namespace dbi {

// Where one `@@` target's value comes from: column `column` of the result,
// converted to `dataType` (a column data type code, -1 for the column's own
// type); a vector target receives every row as an array.
struct Placeholder {
    int32_t column = 0;
    int32_t isVector = 0;
    int32_t dataType = -1;
    int32_t reserved = 0;
};

// A script variable named by an annotation: its slot and the frame base of
// the expression that named it, so that a global named inside a function is
// the global.
struct VariableRef {
    int32_t slot = -1;
    int32_t frameBase = 0;
};

// The live variable, or null when the host has none.
inline TObject* VariableOf(ZContext* ctx, const VariableRef& var) {
    if (ctx == nullptr || ctx->get_var == nullptr || var.slot < 0) return nullptr;
    return ctx->get_var(ctx, var.slot + var.frameBase - ctx->frame_base);
}

// One `@@` target: its variable, what it receives, and the annotation's name
// for messages ("@@i32").
struct IntoTarget {
    VariableRef variable;
    Placeholder what;
    std::string annotation;
};

// What the execution delivers into script variables besides its result.
struct OutputTargets {
    std::vector<IntoTarget> into;  // in declaration order
    bool singleRowInto = true;     // false once `@@` or `@@vec` was used
    std::vector<VariableRef> meta; // only the first receives the description
    std::vector<VariableRef> result;  // extra result sets, in order
};

}  // namespace dbi
