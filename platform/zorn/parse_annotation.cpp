// `@` annotations: the argument is not evaluated but handed to the callee as
// a host expression tree.  The shapes built here are the ones the host's own
// parser builds, documented node by node in docs/zorn-language.md.
#include "error.h"
#include "parser.h"

namespace zorn {
namespace {

// The value-initialisation leaves the unused parts of the union zeroed.
ExprOperand Operand(int32_t tag) {
    ExprOperand o{};
    o.tag = tag;
    return o;
}

ExprOperand TextOperand(const char* s) {
    ExprOperand o = Operand(ZOP_STRING);
    o.u.str = s;
    return o;
}

ExprOperand IntOperand(int32_t i) {
    ExprOperand o = Operand(ZOP_INT);
    o.u.i = i;
    return o;
}

// Records on the annotation whether it reads a base-frame variable (a main-chunk local or a
// global) or a function-frame variable; ResolvePending rejects one that does both.
ExprOperand VarOperand(const VarRef& v, Expr& use) {
    (v.base ? use.base_vars : use.frame_vars) = true;
    ExprOperand o = Operand(ZOP_VAR);
    o.u.slot = v.slot;
    return o;
}

}  // namespace

// A null node operand is the empty link used for unset children and for the end of a chain.
ExprOperand NodeOperand(ExprNode* n) {
    ExprOperand o = Operand(ZOP_NODE);
    o.u.node = n;
    return o;
}

// The node is appended to prog_->nodes, which owns it. Both children start as null node operands
// and extra starts at 0, so a caller sets only what it uses.
ExprNode* Parser::NewNode(int32_t kind) {
    ExprNode& n = prog_->nodes.emplace_back();
    n.kind = kind;
    n.a = NodeOperand(nullptr);
    n.b = NodeOperand(nullptr);
    n.extra = 0;
    return &n;
}

// The copy is kept in prog_->texts and the operand holds only a char pointer, so an embedded NUL
// would cut the text short.
const char* Parser::Text(const std::string& s) {
    if (s.find('\0') != std::string::npos) Error("a string in an annotation cannot hold a NUL byte");
    return prog_->texts.emplace_back(s).c_str();
}

// '@' annotation [ '=>' target ], wrapped as 114 -> 109 -> operand.
ExprPtr Parser::Annotation() {
    // The annotation Expr takes its line from the '@' token.
    auto e = std::make_unique<Expr>(ExprKind::Annotation, Expect(Tok::At, "").line);
    ExprNode* root = NewNode(ZN_ROOT);
    ExprNode* at = NewNode(ZN_ANNOTATE);
    root->b = NodeOperand(at);
    // The top-level operand is parsed in AfterAt position, the only position that allows qualified
    // names and calls through local variables.
    at->a = AnnotBody(AnnotPos::AfterAt, at, *e);
    e->tree = root;
    // Registered here so ResolvePending can check which frames each annotation reads.
    prog_->annotations.push_back(e.get());
    return e;
}

// Parses an operand with an optional '=> target'. With a target, a ZN_TARGET node takes the
// operand in a and the target in b; a name target becomes a ZN_IDENT node and a string target a
// bare text operand.
ExprOperand Parser::AnnotBody(AnnotPos pos, ExprNode* holder, Expr& use) {
    ExprOperand op = AnnotOperand(pos, holder, use);
    if (!Accept(Tok::Arrow)) return op;
    ExprNode* target = NewNode(ZN_TARGET);
    target->a = op;
    // For example, @L"ab" => x leaves extra 3 on the target node and 0 on the holder.
    std::swap(target->extra, holder->extra);  // a wide literal's length belongs to the node holding it
    const Token& t = Peek();
    if (t.type == Tok::Name) {
        ExprNode* id = NewNode(ZN_IDENT);
        id->a = TextOperand(Text(t.text));
        target->b = NodeOperand(id);
    } else if (t.type == Tok::String) {
        target->b = TextOperand(Text(t.text));
    } else {
        Error("a name or a string expected after '=>'");
    }
    Advance();
    return NodeOperand(target);
}

ExprOperand Parser::AnnotOperand(AnnotPos pos, ExprNode* holder, Expr& use) {
    const Token& t = Peek();
    // A '-' is accepted only as the sign of a number literal.
    bool negative = t.type == Tok::Minus;
    if (negative && Peek(1).type != Tok::Int && Peek(1).type != Tok::Real)
        Error("only a number may follow '-' in an annotation");
    const Token& v = negative ? Peek(1) : t;
    switch (v.type) {
        case Tok::At: {
            Advance();
            ExprNode* n = NewNode(ZN_ANNOTATE);
            // A nested '@' directly among call arguments counts as AfterAt again. A nested '@'
            // anywhere else becomes AfterAtAt, as with the inner '@' of '@@f(...)'.
            n->a = AnnotBody(pos == AnnotPos::Arg ? AnnotPos::AfterAt : AnnotPos::AfterAtAt, n, use);
            return NodeOperand(n);
        }
        case Tok::Int: {
            int64_t i = negative ? -v.i : v.i;
            if (i < INT32_MIN || i > INT32_MAX) Error("an integer in an annotation must fit in 32 bits");
            // Consumes the sign and the number together. -5 gives IntOperand(-5), while 3000000000
            // fails the 32-bit check.
            pos_ += negative ? 2 : 1;
            return IntOperand(static_cast<int32_t>(i));
        }
        case Tok::Real: {
            ExprOperand o = Operand(ZOP_REAL);
            o.u.d = negative ? -v.d : v.d;
            pos_ += negative ? 2 : 1;
            return o;
        }
        // Booleans become the integers 1 and 0.
        case Tok::True: case Tok::False: Advance(); return IntOperand(v.type == Tok::True);
        case Tok::String: {
            ExprOperand o = TextOperand(Text(v.text));
            Advance();
            return o;
        }
        case Tok::WString: {
            ExprOperand o = Operand(ZOP_WSTRING);
            // The text is kept in prog_->wides and the operand points at its data. holder->extra
            // records the length plus one, so L"ab" gives 3.
            o.u.wstr = reinterpret_cast<const uint16_t*>(prog_->wides.emplace_back(v.wide).c_str());
            holder->extra = static_cast<int32_t>(v.wide.size()) + 1;
            Advance();
            return o;
        }
        case Tok::LBrace: return AnnotTable(use);
        case Tok::Name: return AnnotName(pos, use);
        case Tok::BString: Error("a byte string cannot appear in an annotation");
        default: Error(TokenName(v.type) + " cannot appear in an annotation");
    }
}

// name | name(args) | ns.name(args)
ExprOperand Parser::AnnotName(AnnotPos pos, Expr& use) {
    // A bare name becomes a variable operand. With arguments, the node shape depends on pos and on
    // whether the name is a visible local.
    const Token& name = Advance();
    if (Peek().type == Tok::Dot) {
        // The qualified form builds ZN_CALL over ZN_QUALIFIED(a: ZN_IDENT namespace, b: ZN_NAME(a:
        // function text, b: arguments)). It always needs an argument list, because AnnotArgs
        // expects '('.
        if (pos != AnnotPos::AfterAt) Error("a qualified name is only allowed right after a single '@'");
        Advance();
        const Token& fn = Expect(Tok::Name, "after '.'");
        ExprNode* ns = NewNode(ZN_IDENT);
        ns->a = TextOperand(Text(name.text));
        ExprNode* stands = NewNode(ZN_NAME);  // stands for the call: name in a, arguments in b
        stands->a = TextOperand(Text(fn.text));
        stands->b = AnnotArgs(use);
        ExprNode* qualified = NewNode(ZN_QUALIFIED);
        qualified->a = NodeOperand(ns);
        qualified->b = NodeOperand(stands);
        ExprNode* call = NewNode(ZN_CALL);
        call->a = NodeOperand(qualified);
        return NodeOperand(call);
    }
    if (Peek().type != Tok::LParen) return AnnotVar(name.text, name.line, use);
    ExprNode* call = NewNode(ZN_CALL);
    if (pos == AnnotPos::Arg) {  // a host function called while the arguments are evaluated
        // The callee name is placed as plain text directly in a.
        call->a = TextOperand(Text(name.text));
        call->b = AnnotArgs(use);
        return NodeOperand(call);
    }
    VarRef v;
    // After a single '@', a name found by FindLocal (including a main-chunk local) becomes
    // ZN_VARCALL: the variable goes in a, and a ZN_VARARGS holder carries the arguments in its b.
    if (pos == AnnotPos::AfterAt && FindLocal(name.text, &v)) {
        call->kind = ZN_VARCALL;
        call->a = VarOperand(v, use);
        ExprNode* holder = NewNode(ZN_VARARGS);
        holder->b = AnnotArgs(use);
        call->b = NodeOperand(holder);
        return NodeOperand(call);
    }
    // Any other call is by name, ZN_CALL(a: ZN_NAME(a: ZN_IDENT)). After a single '@' it is
    // queued, so ResolvePending can turn it into a variable call if the whole script assigns the
    // name.
    ExprNode* id = NewNode(ZN_IDENT);
    id->a = TextOperand(Text(name.text));
    ExprNode* callee = NewNode(ZN_NAME);
    callee->a = NodeOperand(id);
    call->a = NodeOperand(callee);
    call->b = AnnotArgs(use);
    if (pos == AnnotPos::AfterAt) pending_.push_back({call, name.text, &use});
    return NodeOperand(call);
}

ExprOperand Parser::AnnotVar(const std::string& name, int line, Expr& use) {
    // Resolve may allocate a global slot, and it rejects locals of an enclosing non-main function.
    return VarOperand(Resolve(name, line), use);
}

// '(' [item {',' item}] ')' as a chain of 105 items: item.b the argument, item.a the next item.
ExprOperand Parser::AnnotArgs(Expr& use) {
    // Example: (1, 2) gives item1{b: 1, a: item2} and item2{b: 2, a: null}; () returns a null node
    // operand.
    Expect(Tok::LParen, "after the annotation name");
    ExprNode* first = nullptr;
    ExprNode* last = nullptr;
    if (!Accept(Tok::RParen)) {
        do {
            ExprNode* item = NewNode(ZN_ARGITEM);
            item->b = AnnotOperand(AnnotPos::Arg, item, use);
            if (last != nullptr) last->a = NodeOperand(item);
            else first = item;
            last = item;
        } while (Accept(Tok::Comma));
        Expect(Tok::RParen, "to close the annotation's arguments");
    }
    return NodeOperand(first);
}

// '{' ... '}': kind 4 when every entry is positional, else 45; node.a heads a
// 105 chain; a keyed entry is a 1001 node (key in a, value in b).
ExprOperand Parser::AnnotTable(Expr& use) {
    Expect(Tok::LBrace, "");
    // Starts as ZN_ARRAY and switches to ZN_TABLE at the first keyed entry. {1, x = 2} becomes
    // ZN_TABLE with the chain item{b: 1}, then item{b: ZN_KEYITEM(a: "x", b: 2)}.
    ExprNode* table = NewNode(ZN_ARRAY);
    ExprNode* last = nullptr;
    while (Peek().type != Tok::RBrace) {
        ExprNode* item = NewNode(ZN_ARGITEM);
        // A ZOP_NODE tag here means "no key", since an accepted key is never a node operand.
        ExprOperand key = Operand(ZOP_NODE);
        if (Accept(Tok::LBracket)) {
            key = AnnotOperand(AnnotPos::Arg, item, use);
            // Wide strings, reals and nested annotations are refused as keys.
            if (key.tag != ZOP_STRING && key.tag != ZOP_INT) Error("a table key in an annotation is a string or an integer");
            Expect(Tok::RBracket, "to close the key");
            Expect(Tok::Assign, "after the key");
        } else if (Peek().type == Tok::Name && Peek(1).type == Tok::Assign) {
            key = TextOperand(Text(Advance().text));
            Advance();
        }
        if (key.tag != ZOP_NODE) {
            ExprNode* keyed = NewNode(ZN_KEYITEM);
            keyed->a = key;
            keyed->b = AnnotOperand(AnnotPos::Arg, keyed, use);
            item->b = NodeOperand(keyed);
            table->kind = ZN_TABLE;
        } else {
            item->b = AnnotOperand(AnnotPos::Arg, item, use);
        }
        (last != nullptr ? last->a : table->a) = NodeOperand(item);
        last = item;
        // The separator is optional after the last entry, and the loop re-checks for '}' first, so
        // a trailing ',' or ';' is accepted.
        if (!Accept(Tok::Comma) && !Accept(Tok::Semicolon)) break;
    }
    Expect(Tok::RBrace, "to close the table");
    return NodeOperand(table);
}

// A callee written `@f(...)` is a variable call when f is a global the script
// assigns somewhere (a function definition, typically); only the whole script
// can tell.
void Parser::ResolvePending() {
    // Runs after the whole script is parsed, when assigned_ holds every global the script assigns.
    for (const PendingCallee& p : pending_) {
        if (assigned_.count(p.name) == 0) continue;
        ExprOperand args = p.call->b;
        p.call->kind = ZN_VARCALL;
        // VarOperand sets base_vars on the annotation here, so the frame check below must run
        // after this conversion.
        p.call->a = VarOperand(VarRef{true, GlobalSlot(p.name)}, *p.annotation);
        ExprNode* holder = NewNode(ZN_VARARGS);
        holder->b = args;
        p.call->b = NodeOperand(holder);
    }
    // For example, inside a function, @f(x, y) with x a parameter and y a global is rejected.
    for (const Expr* a : prog_->annotations)
        if (a->frame_vars && a->base_vars)
            ErrorAt(a->line, "an annotation cannot name both a function's locals and globals "
                             "(its variables must live in one frame)");
}

}  // namespace zorn
