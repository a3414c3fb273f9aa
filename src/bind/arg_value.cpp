/*
 * Evaluates an annotation's argument list from the host's unevaluated expression tree into
 * ArgValues. EvaluateArguments builds a short-lived Evaluator that holds the host context and the
 * frame base. list walks the item chain, and operand dispatches on each operand's tag to read
 * literals, resolve variables in that frame, call host functions, or build host tables for
 * constructors and nested annotations. Filling a host table or a call's argument records goes back
 * through store, so evaluating and storing recurse into each other. Shapes it does not handle
 * evaluate to false.
 */
#include "bind/arg_value.h"

#include <cstring>

#include "bind/binder_error.h"
#include "plugin/text.h"
#include "result/bind_value.h"

namespace dbi {
namespace {

class Evaluator {
public:
    Evaluator(ZContext* ctx, int32_t frameBase) : ctx_(ctx), frameBase_(frameBase) {}

    std::vector<ArgValue> list(const ExprNode* head) {
        std::vector<ArgValue> values;
        for (const ExprNode* item = head; item != nullptr;) {
            values.push_back(operand(item->b, item));
            // The chain ends at the first item whose link operand is not a node. A null head gives
            // an empty vector.
            if (item->a.tag != ZOP_NODE) break;
            item = item->a.u.node;
        }
        return values;
    }

    // `holder` is the node the operand belongs to: a wide literal's length
    // is kept there.
    ArgValue operand(const ExprOperand& op, const ExprNode* holder) {
        switch (op.tag) {
        case ZOP_STRING: return std::string(op.u.str != nullptr ? op.u.str : "");
        case ZOP_INT: return op.u.i;
        case ZOP_REAL: return op.u.d;
        case ZOP_VAR: return variable(op.u.slot);
        case ZOP_WSTRING: return wideLiteral(op.u.wstr, holder->extra);
        case ZOP_NODE: return node(op.u.node);
        // An unknown tag evaluates to false instead of failing the whole list.
        default: return false;
        }
    }

private:
    ArgValue variable(int32_t slot) {
        const TObject* value = VariableOf(ctx_, VariableRef{slot, frameBase_});
        // A slot that does not resolve in this frame evaluates to false.
        if (value == nullptr) return false;
        switch (value->type) {
        case ZT_INT: return static_cast<int32_t>(value->v.i);  // a copy: the record is packed
        case ZT_REAL: return static_cast<double>(value->v.d);
        case ZT_STRING:
        case ZT_STROBJ:
        case ZT_BINARY: return host_text(value);
        case ZT_INT64: return static_cast<int64_t>(value->v.i64);
        case ZT_WSTRING:
            return Poco::UTF16String(reinterpret_cast<const Poco::UTF16Char*>(Zorn_AsWString(value)),
                                     Zorn_WStringLen(value));
        // Any other host type is copied with Zorn_CopyObject into a fresh record owned through
        // HostValuePtr.
        default: {
            HostValuePtr copy = MakeHostValue();
            Zorn_CopyObject(ctx_, copy.get(), value);
            return copy;
        }
        }
    }

    static ArgValue wideLiteral(const uint16_t* units, int32_t extra) {
        if (units == nullptr) return Poco::UTF16String();
        std::size_t length = 0;
        // A positive extra gives the length directly (extra 4 means three units). Otherwise the
        // literal ends at its first zero unit.
        if (extra > 0) {
            length = static_cast<std::size_t>(extra - 1);
        } else {
            while (units[length] != 0) ++length;
        }
        return Poco::UTF16String(reinterpret_cast<const Poco::UTF16Char*>(units), length);
    }

    ArgValue node(const ExprNode* n) {
        if (n == nullptr) return false;
        switch (n->kind) {
        case ZN_NAME:
            // A bare name evaluates to its own text, not to a variable's value.
            if (n->a.tag == ZOP_STRING) return std::string(n->a.u.str != nullptr ? n->a.u.str : "");
            return false;
        case ZN_CALL:
            // Only a callee given as plain text is called; any other callee shape gives false.
            if (n->a.tag == ZOP_STRING) return hostCall(n->a.u.str, n->b.tag == ZOP_NODE ? n->b.u.node : nullptr);
            return false;
        case ZN_ARRAY:
        case ZN_TABLE: return constructor(n->a.tag == ZOP_NODE ? n->a.u.node : nullptr);
        case ZN_ANNOTATE: return annotationTable(n);
        default: return false;
        }
    }

    // A host function called by name with the evaluated arguments; its
    // result, or false when the host reports failure.
    ArgValue hostCall(const char* name, const ExprNode* args) {
        const std::vector<ArgValue> values = list(args);
        const int32_t count = static_cast<int32_t>(values.size());
        // At least one record is allocated even when there are no arguments. The same count goes
        // to Zorn_FreeObjs, so allocation and release match.
        TObject* argv = Zorn_NewObjects(count > 0 ? count : 1);
        for (int32_t i = 0; i < count; ++i) store(&argv[i], values[static_cast<std::size_t>(i)]);
        HostValuePtr result = MakeHostValue();
        // Without a context or a call_function hook, the call counts as failed. The argument
        // records are freed either way before the outcome is checked.
        const int ok = ctx_ != nullptr && ctx_->call_function != nullptr
                           ? ctx_->call_function(name, ctx_, argv, count, result.get())
                           : 0;
        for (int32_t i = 0; i < count; ++i) Zorn_FreeObjectContent(&argv[i]);
        Zorn_FreeObjs(argv, count > 0 ? count : 1);
        if (ok == 0) return false;
        return result;
    }

    // {a, b} and {k = v, [2] = w, x}: positional entries take 0, 1, ...
    ArgValue constructor(const ExprNode* head) {
        HostValuePtr table = MakeHostValue();
        Zorn_ForceTable(ctx_, table.get(), 4);
        // position advances only on positional entries, so {k = v, [2] = w, x} puts x under 0, w
        // under 2 and v under "k".
        int32_t position = 0;
        for (const ExprNode* item = head; item != nullptr;) {
            const ExprOperand& entry = item->b;
            if (entry.tag == ZOP_NODE && entry.u.node != nullptr && entry.u.node->kind == ZN_KEYITEM) {
                const ExprNode* keyed = entry.u.node;
                TObject* slot = keyed->a.tag == ZOP_INT
                                    ? Zorn_HashSetInt(ctx_, table->v.t, keyed->a.u.i)
                                    : Zorn_HashSetSZString(ctx_, table->v.t, keyed->a.u.str != nullptr ? keyed->a.u.str : "");
                // A keyed value's holder is its key item, while a positional value's holder is the
                // list item. A wide literal therefore reads its length from the node that holds
                // it.
                store(slot, operand(keyed->b, keyed));
            } else {
                store(Zorn_HashSetInt(ctx_, table->v.t, position++), operand(entry, item));
            }
            if (item->a.tag != ZOP_NODE) break;
            item = item->a.u.node;
        }
        return table;
    }

    // An annotation inside the arguments, @f(x, 1), becomes the table
    // {"f", slot of x or -1, "", x's value, 1}.
    ArgValue annotationTable(const ExprNode* n) {
        const ExprNode* call = n->a.tag == ZOP_NODE ? n->a.u.node : nullptr;
        if (call == nullptr || call->kind != ZN_CALL) return false;
        std::string name;
        const ExprNode* callee = call->a.tag == ZOP_NODE ? call->a.u.node : nullptr;
        // The name comes from the callee's own text or, one level down, from its first node
        // operand's text. Any other shape leaves the name empty.
        if (callee != nullptr && callee->a.tag == ZOP_STRING && callee->a.u.str != nullptr) {
            name = callee->a.u.str;
        } else if (callee != nullptr && callee->a.tag == ZOP_NODE && callee->a.u.node != nullptr &&
                   callee->a.u.node->a.tag == ZOP_STRING && callee->a.u.node->a.u.str != nullptr) {
            name = callee->a.u.node->a.u.str;
        }
        const ExprNode* args = call->b.tag == ZOP_NODE ? call->b.u.node : nullptr;
        const int32_t slot = args != nullptr && args->kind == ZN_ARGITEM && args->b.tag == ZOP_VAR ? args->b.u.slot : -1;
        HostValuePtr table = MakeHostValue();
        Zorn_ForceTable(ctx_, table.get(), 4);
        ZTable* t = table->v.t;
        // Key 2 always holds an empty string, so evaluated argument n (counting from 0) lands at
        // key n + 3.
        Zorn_SetStringEx(ctx_, Zorn_HashSetInt(ctx_, t, 0), name.data(), static_cast<int32_t>(name.size()));
        Zorn_SetInt(ctx_, Zorn_HashSetInt(ctx_, t, 1), slot);
        Zorn_SetStringEx(ctx_, Zorn_HashSetInt(ctx_, t, 2), "", 0);
        int32_t key = 3;
        for (const ArgValue& value : list(args)) store(Zorn_HashSetInt(ctx_, t, key++), value);
        return table;
    }

    void store(TObject* dest, const ArgValue& value) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>) {
                    // A bool is stored as the integer 1 or 0.
                    Zorn_SetInt(ctx_, dest, v ? 1 : 0);
                } else if constexpr (std::is_same_v<T, int32_t>) {
                    Zorn_SetInt(ctx_, dest, v);
                } else if constexpr (std::is_same_v<T, int64_t>) {
                    Zorn_SetInt64(ctx_, dest, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    Zorn_SetReal(ctx_, dest, v);
                } else if constexpr (std::is_same_v<T, HostValuePtr>) {
                    // A host object goes in through Zorn_CopyObject; the HostValuePtr keeps owning
                    // its own record.
                    Zorn_CopyObject(ctx_, dest, v.get());
                } else if constexpr (std::is_same_v<T, Poco::UTF16String>) {
                    Zorn_SetWStringEx(ctx_, dest, reinterpret_cast<const uint16_t*>(v.data()),
                                      static_cast<int32_t>(v.size()));
                } else {
                    // Texts go in with their explicit length, not as zero-terminated strings.
                    Zorn_SetStringEx(ctx_, dest, v.data(), static_cast<int32_t>(v.size()));
                }
            },
            value);
    }

    ZContext* ctx_;
    int32_t frameBase_;
};

}  // namespace

HostValuePtr MakeHostValue() {
    // The deleter frees the record's content before the record itself.
    return HostValuePtr(Zorn_NewObject(), [](TObject* v) {
        Zorn_FreeObjectContent(v);
        Zorn_FreeObj(v);
    });
}

std::vector<ArgValue> EvaluateArguments(ZContext* ctx, const ExprNode* head, int32_t frameBase) {
    // Each call builds a fresh Evaluator, so no state carries over between evaluations.
    return Evaluator(ctx, frameBase).list(head);
}

}  // namespace dbi
