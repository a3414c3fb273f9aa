#include "expr_facts.h"

namespace zorn {
namespace {

bool Mark(Expr& e);

void MarkBlock(Block& block) {
    for (auto& s : block) {
        for (Expr* e : {s->target.get(), s->value.get()})
            if (e != nullptr) Mark(*e);
        for (auto& e : s->exprs) Mark(*e);
        for (Block& b : s->blocks) MarkBlock(b);
    }
}

// The records Value::Int, Value::Real and Zorn_SetConstStringEx make.
void MarkLiteral(Expr& e) {
    TObject& r = e.literal;
    switch (e.kind) {
        case ExprKind::Nil: r.type = ZT_NIL; break;
        case ExprKind::Int:
            if (e.i >= INT32_MIN && e.i <= INT32_MAX) {
                r.type = ZT_INT;
                r.v.i = static_cast<int32_t>(e.i);
            } else {
                r.type = ZT_INT64;
                r.v.i64 = e.i;
            }
            break;
        case ExprKind::Real: r.type = ZT_REAL; r.v.d = e.d; break;
        case ExprKind::String:
            r.type = ZT_STRING;
            r.v.s = const_cast<char*>(e.text.data());
            r.len = static_cast<int32_t>(e.text.size() + 1);
            break;
        default: return;
    }
    e.has_literal = true;
}

bool Mark(Expr& e) {
    bool pure = true;
    for (Expr* child : {e.a.get(), e.b.get()})
        if (child != nullptr) pure = Mark(*child) && pure;
    for (auto* list : {&e.items, &e.keys})
        for (auto& child : *list)
            if (child != nullptr) pure = Mark(*child) && pure;
    // A call runs script or plug-in code; so does reading a member of a
    // handle, and whether an index reaches a table or a handle is only
    // known when it runs.
    if (e.kind == ExprKind::Call || e.kind == ExprKind::Index) pure = false;
    e.pure = pure;
    MarkLiteral(e);
    return pure;
}

}  // namespace

void MarkExpressions(Program& program) {
    MarkBlock(program.main);
    for (FuncProto& f : program.funcs) MarkBlock(f.body);
}

}  // namespace zorn
