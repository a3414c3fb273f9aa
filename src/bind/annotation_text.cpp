/*
 * Rebuilds script-like text from an annotation's host expression tree, for use in messages.
 * WrittenAnnotation unwraps the root and hands the expression to Node, which formats each node
 * kind and calls Operand for its operands. Operand calls back into Node, and Items joins argument
 * chains with ", ". Shapes it does not know print as "...".
 */
#include "bind/annotation_text.h"

#include <cmath>

#include <Poco/UnicodeConverter.h>
#include <fmt/format.h>

namespace dbi {
namespace {

const ExprNode* NodeOf(const ExprOperand& op) { return op.tag == ZOP_NODE ? op.u.node : nullptr; }

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Only '"' and '\\' are escaped: a"b becomes "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string RealText(double d) {
    std::string text = fmt::format("{}", d);
    // Whole doubles would otherwise print like integers: 3.0 formats as "3" and gains ".0", while
    // 2.5 and 1e+20 stay as they are. inf and nan get no suffix.
    if (std::isfinite(d) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// `extra` of the node holding a wide literal: units + 1, or 0 when the
// literal ends at its first zero unit.
std::string WideText(const uint16_t* units, int32_t extra) {
    if (units == nullptr) return "L\"\"";
    std::size_t length = 0;
    // A positive extra gives the length directly (extra 4 means three units). Otherwise the
    // literal ends at its first zero unit.
    if (extra > 0) {
        length = static_cast<std::size_t>(extra - 1);
    } else {
        while (units[length] != 0) ++length;
    }
    std::string utf8;
    Poco::UnicodeConverter::convert(reinterpret_cast<const Poco::UTF16Char*>(units), length, utf8);
    return "L" + Quoted(utf8);
}

std::string Operand(const ExprOperand& op, int32_t extra);

// The names of `name` nodes, identifiers and plain texts.
std::string NameText(const ExprOperand& op) {
    if (op.tag == ZOP_STRING) return op.u.str != nullptr ? op.u.str : "";
    const ExprNode* n = NodeOf(op);
    if (n == nullptr) return "";
    if (n->kind == ZN_IDENT || n->a.tag == ZOP_STRING) return n->a.u.str != nullptr ? n->a.u.str : "";
    return NameText(n->a);
}

// A chain of argument items (kind 105), first item at `head`.
std::string Items(const ExprNode* head) {
    std::string out;
    // Items link through their first operand and keep their value in the second. Each item's extra
    // is passed on so that a wide literal inside it keeps its length.
    for (const ExprNode* item = head; item != nullptr; item = NodeOf(item->a)) {
        if (!out.empty()) out += ", ";
        out += Operand(item->b, item->extra);
    }
    return out;
}

std::string Node(const ExprNode* n, int32_t extra) {
    switch (n->kind) {
    case ZN_CALL: {
        const ExprNode* callee = NodeOf(n->a);
        if (callee != nullptr && callee->kind == ZN_QUALIFIED) {
            const ExprNode* call = NodeOf(callee->b);
            // A qualified callee with no call node on its right prints as the qualifier followed
            // by ".?".
            if (call == nullptr) return NameText(callee->a) + ".?";
            return NameText(callee->a) + "." + NameText(call->a) + "(" + Items(NodeOf(call->b)) + ")";
        }
        return NameText(n->a) + "(" + Items(NodeOf(n->b)) + ")";
    }
    case ZN_VARCALL: {
        const ExprNode* holder = NodeOf(n->b);
        return "<variable>(" + Items(holder != nullptr ? NodeOf(holder->b) : nullptr) + ")";
    }
    case ZN_ANNOTATE: return "@" + Operand(n->a, n->extra);
    case ZN_TARGET: {
        // A string target is quoted; a name target is printed bare.
        const std::string target = n->b.tag == ZOP_STRING ? Quoted(NameText(n->b)) : NameText(n->b);
        return Operand(n->a, n->extra) + " => " + target;
    }
    case ZN_ARRAY: return "{" + Items(NodeOf(n->a)) + "}";
    case ZN_TABLE: return "{" + Items(NodeOf(n->a)) + "}";
    case ZN_KEYITEM: {
        // An integer key prints in brackets, as in [2] = x.
        const std::string key = n->a.tag == ZOP_INT ? fmt::format("[{}]", n->a.u.i) : NameText(n->a);
        return key + " = " + Operand(n->b, extra);
    }
    case ZN_NAME:
    case ZN_IDENT: return NameText(n->a);
    default: return "...";
    }
}

std::string Operand(const ExprOperand& op, int32_t extra) {
    switch (op.tag) {
    case ZOP_STRING: return Quoted(op.u.str != nullptr ? op.u.str : "");
    case ZOP_INT: return fmt::format("{}", op.u.i);
    case ZOP_REAL: return RealText(op.u.d);
    case ZOP_VAR: return "<variable>";
    case ZOP_WSTRING: return WideText(op.u.wstr, extra);
    case ZOP_NODE: return op.u.node != nullptr ? Node(op.u.node, extra) : "";
    default: return "...";
    }
}

}  // namespace

std::string WrittenAnnotation(const TObject& arg) {
    // Anything that is not an expression tree falls back to the phrase "the annotation".
    if (arg.type != ZT_EXPR || arg.v.expr == nullptr || arg.v.expr->root == nullptr) return "the annotation";
    const ExprNode* root = arg.v.expr->root;
    if (root->kind == ZN_ROOT && NodeOf(root->b) != nullptr) root = NodeOf(root->b);
    return Node(root, root->extra);
}

}  // namespace dbi
