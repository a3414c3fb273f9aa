/*
 * Writes an expression tree as text. DumpTree prints a node and recurses through DumpOperand,
 * which renders each operand by its tag and consults the holding node only for a wide string's
 * length.
 */
#include "tree_dump.h"

#include "text.h"

namespace zorn {

std::string DumpOperand(const ExprOperand& op, const ExprNode* holder) {
    switch (op.tag) {
        case ZOP_NODE: return op.u.node == nullptr ? "-" : DumpTree(op.u.node);
        case ZOP_STRING: return QuoteBytes(op.u.str);
        case ZOP_INT: return std::to_string(op.u.i);
        case ZOP_REAL: return FormatReal(op.u.d);
        case ZOP_VAR: return "$" + std::to_string(op.u.slot);
        case ZOP_WSTRING: {
            size_t n = 0;
            // A positive extra gives the length as extra minus one units (4 gives 3); otherwise
            // units are counted up to a zero unit.
            if (holder->extra > 0) n = static_cast<size_t>(holder->extra - 1);
            else while (op.u.wstr[n] != 0) ++n;
            return "L" + QuoteBytes(Utf16ToUtf8(reinterpret_cast<const char16_t*>(op.u.wstr), n));
        }
        default: return "?" + std::to_string(op.tag) + ":0";
    }
}

std::string DumpTree(const ExprNode* node) {
    if (node == nullptr) return "-";
    std::string out = std::to_string(node->kind);
    if (node->extra != 0) out += "[" + std::to_string(node->extra) + "]";
    bool a_null = node->a.tag == ZOP_NODE && node->a.u.node == nullptr;
    bool b_null = node->b.tag == ZOP_NODE && node->b.u.node == nullptr;
    out += "(";
    // Example: a null a with a slot-0 variable in b prints "-, $0" inside the parentheses; when
    // both are null nothing is printed.
    if (!(a_null && b_null)) out += DumpOperand(node->a, node);
    if (!b_null) out += ", " + DumpOperand(node->b, node);
    return out + ")";
}

}  // namespace zorn
