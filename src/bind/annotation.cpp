/*
 * Recognises which extra script arguments are annotations by matching the host's unevaluated
 * expression trees against known shapes, and splits target text into a named key and a direction.
 * ParseAnnotations runs Recognise on the arguments, then folds the recognised specs into a count
 * and mode flags. Recognise unwraps the root node and tries the call, nested, variable-call,
 * target and plain-variable matchers in that order, keeping the first that accepts. ParseTarget
 * works on target text alone, and nothing here evaluates or binds a value.
 */
#include "bind/annotation.h"

#include <cctype>

#include <absl/strings/ascii.h>
#include <absl/strings/str_split.h>
#include <fmt/format.h>

#include "bind/binder_error.h"

namespace dbi {
namespace {

const ExprNode* NodeOf(const ExprOperand& op) { return op.tag == ZOP_NODE ? op.u.node : nullptr; }

// A name operand: a name or identifier node (its first operand's text), or
// the text itself.
std::string NameOf(const ExprOperand& op) {
    // A null text reads as empty. A node is searched at most two levels down, so a name node
    // wrapping an identifier still yields the identifier's text.
    if (op.tag == ZOP_STRING) return op.u.str != nullptr ? op.u.str : "";
    const ExprNode* n = NodeOf(op);
    if (n == nullptr) return "";
    if (n->a.tag == ZOP_STRING) return n->a.u.str != nullptr ? n->a.u.str : "";
    const ExprNode* ident = NodeOf(n->a);
    if (ident != nullptr && ident->a.tag == ZOP_STRING && ident->a.u.str != nullptr) return ident->a.u.str;
    return "";
}

// The variable named by the first argument of a list, or -1.
int32_t FirstArgumentSlot(const ExprNode* args) {
    // Only the first item counts: `@i32(x, 1)` gives x's slot, but `@i32(1, x)` gives -1.
    if (args != nullptr && args->kind == ZN_ARGITEM && args->b.tag == ZOP_VAR) return args->b.u.slot;
    return -1;
}

// `name(args)` and `ns.name(args)` after `prefix`.
std::optional<AnnotationSpec> MatchCall(const ExprOperand& op, const std::string& prefix) {
    const ExprNode* call = NodeOf(op);
    if (call == nullptr || call->kind != ZN_CALL) return std::nullopt;
    const ExprNode* callee = NodeOf(call->a);
    // For `ns.name(args)`, the qualified callee's second operand is a name node that holds both
    // the name and the argument list. Matching continues on that node as if it were the call, so
    // the qualifier is dropped and `@ns.f(x)` is named "@f".
    if (callee != nullptr && callee->kind == ZN_QUALIFIED) {
        const ExprNode* standsFor = NodeOf(callee->b);
        if (standsFor == nullptr || standsFor->kind != ZN_NAME)
            BinderError("the host handed over a qualified annotation call of an unknown shape");
        call = standsFor;
    }
    AnnotationSpec spec;
    spec.name = prefix + NameOf(call->a);
    spec.args = NodeOf(call->b);
    spec.slot = FirstArgumentSlot(spec.args);
    return spec;
}

std::optional<AnnotationSpec> MatchNested(const ExprOperand& op) {
    const ExprNode* inner = NodeOf(op);
    if (inner == nullptr || inner->kind != ZN_ANNOTATE) return std::nullopt;
    AnnotationSpec spec;
    // `@@v` yields the name "@@" and v's slot, with no arguments. Otherwise the inner operand is
    // read as a call without checking its kind.
    if (inner->a.tag == ZOP_VAR) {
        spec.name = "@@";
        spec.slot = inner->a.u.slot;
        return spec;
    }
    const ExprNode* call = NodeOf(inner->a);
    if (call == nullptr) return std::nullopt;
    spec.name = "@@" + NameOf(call->a);
    spec.args = NodeOf(call->b);
    spec.slot = FirstArgumentSlot(spec.args);
    return spec;
}

std::optional<AnnotationSpec> MatchVariableCall(const ExprOperand& op) {
    const ExprNode* n = NodeOf(op);
    if (n == nullptr || n->kind != ZN_VARCALL || n->a.tag != ZOP_VAR) return std::nullopt;
    const ExprNode* holder = NodeOf(n->b);
    if (holder == nullptr || holder->kind != ZN_VARARGS) return std::nullopt;
    AnnotationSpec spec;
    spec.slot = n->a.u.slot;
    // The arguments sit under a varargs holder node, and the name stays empty for this form.
    spec.args = NodeOf(holder->b);
    return spec;
}

std::optional<AnnotationSpec> MatchVariable(const ExprOperand& op) {
    if (op.tag != ZOP_VAR) return std::nullopt;
    AnnotationSpec spec;
    spec.name = "@";
    spec.slot = op.u.slot;
    return spec;
}

std::optional<AnnotationSpec> MatchTarget(const ExprOperand& op) {
    const ExprNode* n = NodeOf(op);
    if (n == nullptr || n->kind != ZN_TARGET) return std::nullopt;
    // Under a target, only the call and plain-variable forms are accepted. The right side's text
    // becomes spec.target.
    std::optional<AnnotationSpec> spec = MatchCall(n->a, "@");
    if (!spec) spec = MatchVariable(n->a);
    if (!spec) return std::nullopt;
    if (n->b.tag == ZOP_STRING || n->b.tag == ZOP_NODE) spec->target = NameOf(n->b);
    return spec;
}

std::optional<AnnotationSpec> Recognise(const TObject& arg) {
    if (arg.type != ZT_EXPR || arg.v.expr == nullptr) return std::nullopt;
    const ExprNode* root = arg.v.expr->root;
    // A root node's second operand, when it is a node, is the expression itself. Only an annotate
    // node there makes the argument an annotation.
    if (root != nullptr && root->kind == ZN_ROOT && NodeOf(root->b) != nullptr) root = NodeOf(root->b);
    if (root == nullptr || root->kind != ZN_ANNOTATE) return std::nullopt;
    const ExprOperand& annotated = root->a;
    std::optional<AnnotationSpec> spec = MatchCall(annotated, "@");
    if (!spec) spec = MatchNested(annotated);
    if (!spec) spec = MatchVariableCall(annotated);
    if (!spec) spec = MatchTarget(annotated);
    if (!spec) spec = MatchVariable(annotated);
    if (spec) spec->frameBase = arg.v.expr->frame_base;
    return spec;
}

ParamDirection ParseDirection(const std::string& word) {
    const std::string lower = absl::AsciiStrToLower(word);
    if (lower == "in") return ParamDirection::In;
    if (lower == "out") return ParamDirection::Out;
    if (lower == "io") return ParamDirection::Io;
    BinderError(fmt::format("-> unknown direction '{}': write in, out or io", word));
}

}  // namespace

ParsedArguments ParseAnnotations(int32_t count, const TObject* args) {
    ParsedArguments parsed;
    parsed.specs.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    // specs is sized first so callers can index it by argument position. A lone table argument
    // counts as no annotations and leaves every entry empty.
    if (count <= 0 || args == nullptr || (count == 1 && args[0].type == ZT_TABLE)) return parsed;
    for (int32_t i = 0; i < count; ++i) parsed.specs[static_cast<std::size_t>(i)] = Recognise(args[i]);
    for (const auto& spec : parsed.specs) {
        if (!spec) continue;
        ++parsed.specCount;
        if (spec->name == "@@" || spec->name == "@@vec") parsed.singleRowInto = false;
        bool setsNamedMode = false;
        // namedMode latches: the ':' test runs only until one target, after leading spaces, starts
        // with ':'. setsNamedMode is true just for that spec.
        if (!parsed.namedMode) {
            const absl::string_view target = absl::StripLeadingAsciiWhitespace(spec->target);
            setsNamedMode = !target.empty() && target.front() == ':';
            parsed.namedMode = setsNamedMode;
        }
        // A date annotation sets hasDateSpec unless it is the very spec that switched named mode
        // on.
        if (!setsNamedMode && (spec->name == "@date" || spec->name == "@datetime")) parsed.hasDateSpec = true;
    }
    return parsed;
}

ParsedTarget ParseTarget(const std::string& target) {
    ParsedTarget parsed;
    if (target.empty()) return parsed;
    std::vector<std::string> parts = absl::StrSplit(target, ',');
    for (std::string& part : parts) absl::StripAsciiWhitespace(&part);
    const std::string& first = parts.front();
    if (first.empty())
        BinderError(fmt::format("-> target '{}' names nothing: write :name, a direction (in, out, io) or both",
                                target));
    // Parts are trimmed, and any past the second are ignored. For example, " :id , OUT" gives key
    // "ID" and Out; "out" gives no key and Out; ":id" keeps In. "in, out" fails because a second
    // part needs a ':' name first.
    const bool named = first.front() == ':';
    if (parts.size() >= 2 && !named) BinderError("-> named param should start with :");
    if (named) {
        parsed.key = absl::AsciiStrToUpper(absl::StripAsciiWhitespace(first.substr(1)));
        if (parts.size() >= 2) parsed.direction = ParseDirection(parts[1]);
    } else {
        parsed.direction = ParseDirection(first);
    }
    return parsed;
}

}  // namespace dbi
