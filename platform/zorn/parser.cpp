/*
 * Recursive-descent parser that turns the token list from Lex into a Program of statement and
 * expression trees. It walks toks_ with pos_ through Peek, Advance, Accept and Expect, and
 * descends from Statement through Expression, Unary, Simple and Primary. Each variable is bound to
 * a slot as it is read. funcs_ is a stack of per-function scopes whose bottom entry is the main
 * chunk, and that entry's slot space also holds the globals. Calls to names that may be global
 * functions are settled only after the whole script is read, against the set of assigned globals,
 * before MarkExpressions finishes the program.
 */
#include "parser.h"

#include "error.h"
#include "expr_facts.h"

namespace zorn {
namespace {

// Binary operator precedence; 0 = not a binary operator.
int Precedence(Tok t) {
    // Higher binds tighter: 1 + 2 * 3 groups as 1 + (2 * 3), and a == b and c groups as (a == b)
    // and c.
    switch (t) {
        case Tok::Or: return 1;
        case Tok::And: return 2;
        case Tok::Eq: case Tok::Ne: case Tok::Lt: case Tok::Le: case Tok::Gt: case Tok::Ge: return 3;
        case Tok::Concat: return 4;
        case Tok::Plus: case Tok::Minus: return 5;
        case Tok::Star: case Tok::Slash: case Tok::DSlash: case Tok::Percent: return 6;
        default: return 0;
    }
}

}  // namespace

std::unique_ptr<Program> Parse(const std::string& source, const std::string& file) {
    return Parser(source, file).Run();
}

// Lexing happens in the constructor, so a lexical error is raised before any parsing.
Parser::Parser(const std::string& source, const std::string& file)
    : toks_(Lex(source, file)), prog_(std::make_unique<Program>()) {
    prog_->file = file;
}

std::unique_ptr<Program> Parser::Run() {
    // funcs_[0] is the main chunk; FindLocal, Resolve and GlobalSlot all rely on index 0.
    FuncState main;
    main.main = true;
    funcs_.push_back(main);
    prog_->main = ParseBlock();
    // A stray 'end', 'else' or 'elseif' stops ParseBlock and is reported here.
    if (Peek().type != Tok::Eof) Error("unexpected " + TokenName(Peek().type));
    // A call f(...) where f was not a visible local is bound to f's global slot only if the script
    // assigns f somewhere; otherwise it keeps its by-name lookup.
    for (Expr* callee : callees_)
        if (assigned_.count(callee->text) != 0) callee->var = VarRef{true, GlobalSlot(callee->text)};
    ResolvePending();
    // Read only after callee binding and ResolvePending, which may allocate further global slots.
    prog_->base_slots = funcs_[0].nslots;
    MarkExpressions(*prog_);
    // prog_ is moved out, so Run serves once per Parser.
    return std::move(prog_);
}

// Lookahead past the end clamps to the final token, which Lex always makes Eof.
const Token& Parser::Peek(size_t k) const { return toks_[std::min(pos_ + k, toks_.size() - 1)]; }

// Never moves past the last token, so repeated Advance calls at the end keep returning Eof.
const Token& Parser::Advance() {
    const Token& t = toks_[pos_];
    if (pos_ + 1 < toks_.size()) ++pos_;
    return t;
}

bool Parser::Accept(Tok t) {
    if (Peek().type != t) return false;
    Advance();
    return true;
}

const Token& Parser::Expect(Tok t, const char* what) {
    // Produces messages such as "'then' expected after the condition, got name".
    if (Peek().type != t) Error(TokenName(t) + " expected " + what + ", got " + TokenName(Peek().type));
    return Advance();
}

void Parser::Error(const std::string& message) const { ErrorAt(Peek().line, message); }

void Parser::ErrorAt(int line, const std::string& message) const { Fail(prog_->file, line, message); }

// Slots only grow: a local that goes out of scope hides its name but keeps its slot. In a fresh
// function, two sibling blocks that each declare one local use slots 0 and 1.
int32_t Parser::DeclareLocal(const std::string& name) {
    FuncState& f = funcs_.back();
    f.locals.emplace_back(name, f.nslots);
    return f.nslots++;
}

// Searches the current function newest-first, so an inner declaration shadows an outer one. From
// inside a function it then searches the still-visible main-chunk locals, returned as base
// variables. Locals of intermediate enclosing functions are not searched.
bool Parser::FindLocal(const std::string& name, VarRef* out) const {
    const FuncState& f = funcs_.back();
    for (auto it = f.locals.rbegin(); it != f.locals.rend(); ++it) {
        if (it->first == name) {
            *out = VarRef{f.main, it->second};
            return true;
        }
    }
    if (f.main) return false;
    for (auto it = funcs_[0].locals.rbegin(); it != funcs_[0].locals.rend(); ++it) {
        if (it->first == name) {
            *out = VarRef{true, it->second};
            return true;
        }
    }
    return false;
}

VarRef Parser::Resolve(const std::string& name, int line) {
    VarRef v;
    if (FindLocal(name, &v)) return v;
    // Reached only when no visible local matched. A local of an enclosing function between main
    // and the current one is an error; any other name becomes a global.
    for (size_t k = 1; k + 1 < funcs_.size(); ++k)
        for (const auto& local : funcs_[k].locals)
            if (local.first == name)
                ErrorAt(line, "cannot use local '" + name + "' of an enclosing function (there are no closures)");
    return VarRef{true, GlobalSlot(name)};
}

// Globals share funcs_[0]'s slot counter with main-chunk locals; a name seen again returns its
// first slot.
int32_t Parser::GlobalSlot(const std::string& name) {
    auto it = prog_->globals.find(name);
    if (it != prog_->globals.end()) return it->second;
    int32_t slot = funcs_[0].nslots++;
    prog_->globals.emplace(name, slot);
    return slot;
}

// Eof also ends a block, so an unclosed block stops here and the caller's Expect reports the
// missing 'end'.
bool Parser::BlockEnds() const {
    Tok t = Peek().type;
    return t == Tok::End || t == Tok::Else || t == Tok::Elseif || t == Tok::Eof;
}

Block Parser::ParseBlock() {
    // Locals declared inside the block are dropped from the visible list at its end, while their
    // slots stay counted.
    size_t visible = funcs_.back().locals.size();
    Block block;
    while (!BlockEnds()) {
        if (Accept(Tok::Semicolon)) continue;
        block.push_back(Statement());
    }
    funcs_.back().locals.resize(visible);
    return block;
}

std::unique_ptr<Stmt> Parser::Statement() {
    const Token& t = Peek();
    int line = t.line;
    switch (t.type) {
        case Tok::Local: {
            Advance();
            if (Accept(Tok::Function)) return FunctionStatement(line, true);
            std::string name = Expect(Tok::Name, "after 'local'").text;
            auto s = std::make_unique<Stmt>(StmtKind::Local, line);
            // The value is parsed before the name is declared, so 'local x = x' reads the outer x.
            if (Accept(Tok::Assign)) s->value = Expression();
            s->var = VarRef{funcs_.back().main, DeclareLocal(name)};
            return s;
        }
        case Tok::Function: Advance(); return FunctionStatement(line, false);
        case Tok::If: Advance(); return IfStatement(line);
        case Tok::For: Advance(); return ForStatement(line);
        case Tok::While: {
            Advance();
            auto s = std::make_unique<Stmt>(StmtKind::While, line);
            s->exprs.push_back(Expression());
            Expect(Tok::Do, "after the 'while' condition");
            ++funcs_.back().loops;
            s->blocks.push_back(ParseBlock());
            --funcs_.back().loops;
            Expect(Tok::End, "to close 'while'");
            return s;
        }
        case Tok::Do: {
            Advance();
            auto s = std::make_unique<Stmt>(StmtKind::Do, line);
            s->blocks.push_back(ParseBlock());
            Expect(Tok::End, "to close 'do'");
            return s;
        }
        case Tok::Return: {
            Advance();
            auto s = std::make_unique<Stmt>(StmtKind::Return, line);
            // The value is optional: nothing is parsed when the block ends or a ';' follows.
            if (!BlockEnds() && Peek().type != Tok::Semicolon) s->value = Expression();
            return s;
        }
        case Tok::Break:
            // loops counts the enclosing while and for statements of the current function.
            if (funcs_.back().loops == 0) Error("'break' outside a loop");
            Advance();
            return std::make_unique<Stmt>(StmtKind::Break, line);
        default: break;
    }
    // Any other statement starts with a name or '(' and must be an assignment target or a call.
    ExprPtr e = Primary();
    if (Accept(Tok::Assign)) {
        if (e->kind == ExprKind::Var && e->var.slot < 0) ErrorAt(line, "cannot assign to a call");
        if (e->kind != ExprKind::Var && e->kind != ExprKind::Index) ErrorAt(line, "cannot assign to this expression");
        // A base variable counts as an assigned global only if its slot is that global's slot,
        // which excludes a main-chunk local of the same name.
        if (e->kind == ExprKind::Var && e->var.base && prog_->globals.count(e->text) != 0 &&
            prog_->globals.at(e->text) == e->var.slot)
            assigned_.insert(e->text);
        auto s = std::make_unique<Stmt>(StmtKind::Assign, line);
        s->target = std::move(e);
        s->value = Expression();
        return s;
    }
    // A bare expression such as 'x' or 'a.b' is rejected.
    if (e->kind != ExprKind::Call) ErrorAt(line, "syntax error: a statement is an assignment or a call");
    auto s = std::make_unique<Stmt>(StmtKind::Call, line);
    s->value = std::move(e);
    return s;
}

std::unique_ptr<Stmt> Parser::FunctionStatement(int line, bool local) {
    std::string name = Expect(Tok::Name, "after 'function'").text;
    auto s = std::make_unique<Stmt>(StmtKind::Function, line);
    // The name is declared before the body is parsed, so a local function in the main chunk can
    // call itself, found through FindLocal's main-chunk search.
    if (local) {
        s->var = VarRef{funcs_.back().main, DeclareLocal(name)};
    } else if (!FindLocal(name, &s->var)) {
        s->var = Resolve(name, line);
        assigned_.insert(name);
    }
    FuncProto& proto = prog_->funcs.emplace_back();
    proto.name = name;
    proto.line = line;
    // A new frame is pushed; the parameters take its first slots, 0 to nparams-1.
    funcs_.emplace_back();
    Expect(Tok::LParen, "after the function name");
    if (!Accept(Tok::RParen)) {
        do {
            DeclareLocal(Expect(Tok::Name, "as a parameter name").text);
            ++proto.nparams;
        } while (Accept(Tok::Comma));
        Expect(Tok::RParen, "after the parameters");
    }
    proto.body = ParseBlock();
    Expect(Tok::End, ("to close function '" + name + "'").c_str());
    // Read before the pop, so it covers the parameters and every local in the body.
    proto.nslots = funcs_.back().nslots;
    funcs_.pop_back();
    s->func = &proto;
    return s;
}

std::unique_ptr<Stmt> Parser::IfStatement(int line) {
    // Each condition pairs with the block at the same index, and an else adds one more block: 'if
    // a then .. elseif b then .. else .. end' gives 2 exprs and 3 blocks.
    auto s = std::make_unique<Stmt>(StmtKind::If, line);
    do {
        s->exprs.push_back(Expression());
        Expect(Tok::Then, "after the condition");
        s->blocks.push_back(ParseBlock());
    } while (Accept(Tok::Elseif));
    if (Accept(Tok::Else)) s->blocks.push_back(ParseBlock());
    Expect(Tok::End, "to close 'if'");
    return s;
}

std::unique_ptr<Stmt> Parser::ForStatement(int line) {
    auto s = std::make_unique<Stmt>(StmtKind::For, line);
    std::string name = Expect(Tok::Name, "after 'for'").text;
    Expect(Tok::Assign, "after the loop variable (only numeric 'for' exists)");
    // Holds the start and limit, plus an optional step, giving 2 or 3 exprs.
    s->exprs.push_back(Expression());
    Expect(Tok::Comma, "after the start value");
    s->exprs.push_back(Expression());
    if (Accept(Tok::Comma)) s->exprs.push_back(Expression());
    Expect(Tok::Do, "after the 'for' range");
    size_t visible = funcs_.back().locals.size();
    // The loop variable is declared after the range expressions so they cannot see it, and it is
    // hidden again after the body.
    s->var = VarRef{funcs_.back().main, DeclareLocal(name)};
    ++funcs_.back().loops;
    s->blocks.push_back(ParseBlock());
    --funcs_.back().loops;
    funcs_.back().locals.resize(visible);
    Expect(Tok::End, "to close 'for'");
    return s;
}

// Precedence climbing: an operator is taken only if it binds tighter than min_prec, and its right
// side is parsed at the operator's own level.
ExprPtr Parser::Expression(int min_prec) {
    ExprPtr left = Unary();
    for (;;) {
        Tok op = Peek().type;
        int prec = Precedence(op);
        // Equal precedence stops here, so operators group left: a - b - c is (a - b) - c.
        if (prec == 0 || prec <= min_prec) return left;
        int line = Advance().line;
        // '..' is right-associative
        ExprPtr right = Expression(op == Tok::Concat ? prec - 1 : prec);
        // 'and' and 'or' get their own kinds; every other operator is a Binary node carrying op.
        auto e = std::make_unique<Expr>(op == Tok::And ? ExprKind::And : op == Tok::Or ? ExprKind::Or : ExprKind::Binary,
                                        line);
        e->op = op;
        e->a = std::move(left);
        e->b = std::move(right);
        left = std::move(e);
    }
}

// The operand is parsed through Unary alone, so a unary operator binds tighter than every binary
// one: -a + b is (-a) + b.
ExprPtr Parser::Unary() {
    Tok op = Peek().type;
    if (op != Tok::Not && op != Tok::Minus && op != Tok::Hash) return Simple();
    int line = Advance().line;
    ExprPtr operand = Unary();
    if (op == Tok::Minus && operand->kind == ExprKind::Int) {
        // Negating a literal is folded into it, using unsigned arithmetic that cannot overflow: '-
        // 5' becomes Int -5, and '- - 5' folds twice back to 5.
        operand->i = static_cast<int64_t>(0ULL - static_cast<uint64_t>(operand->i));
        return operand;
    }
    if (op == Tok::Minus && operand->kind == ExprKind::Real) {
        operand->d = -operand->d;
        return operand;
    }
    auto e = std::make_unique<Expr>(ExprKind::Unary, line);
    e->op = op;
    e->a = std::move(operand);
    return e;
}

ExprPtr Parser::Simple() {
    const Token& t = Peek();
    ExprPtr e;
    switch (t.type) {
        case Tok::Nil: e = std::make_unique<Expr>(ExprKind::Nil, t.line); break;
        case Tok::True: case Tok::False:
            // There is no boolean kind: true and false become Int 1 and 0.
            e = std::make_unique<Expr>(ExprKind::Int, t.line);
            e->i = t.type == Tok::True;
            break;
        case Tok::Int: e = std::make_unique<Expr>(ExprKind::Int, t.line); e->i = t.i; break;
        case Tok::Real: e = std::make_unique<Expr>(ExprKind::Real, t.line); e->d = t.d; break;
        case Tok::String: e = std::make_unique<Expr>(ExprKind::String, t.line); e->text = t.text; break;
        case Tok::BString: e = std::make_unique<Expr>(ExprKind::BString, t.line); e->text = t.text; break;
        case Tok::WString: e = std::make_unique<Expr>(ExprKind::WString, t.line); e->wide = t.wide; break;
        case Tok::LBrace: return TableConstructor();
        // '@' is reached only through CallArguments.
        case Tok::At: Error("'@' is only allowed in call arguments");
        default: return Primary();
    }
    Advance();
    return e;
}

ExprPtr Parser::Primary() {
    const Token& t = Peek();
    ExprPtr e;
    if (t.type == Tok::Name) {
        Advance();
        e = std::make_unique<Expr>(ExprKind::Var, t.line);
        e->text = t.text;
        // A name used as a value is bound now. A name about to be called is bound now only if it
        // is a visible local; otherwise it is deferred through callees_.
        if (Peek().type != Tok::LParen) {
            e->var = Resolve(t.text, t.line);
        } else if (!FindLocal(t.text, &e->var)) {
            callees_.push_back(e.get());  // a global variable or a function looked up by name: decided at the end
        }
    } else if (Accept(Tok::LParen)) {
        // A parenthesised expression returns the inner tree itself, with no wrapper node.
        e = Expression();
        Expect(Tok::RParen, "to close '('");
    } else {
        Error("unexpected " + TokenName(t.type));
    }
    // Suffixes apply left to right: a.b[c](d) becomes Call(Index(Index(a, "b"), c), d).
    for (;;) {
        int line = Peek().line;
        // '.name' is an index with the string key name.
        if (Accept(Tok::Dot)) {
            auto key = std::make_unique<Expr>(ExprKind::String, line);
            key->text = Expect(Tok::Name, "after '.'").text;
            auto index = std::make_unique<Expr>(ExprKind::Index, line);
            index->a = std::move(e);
            index->b = std::move(key);
            e = std::move(index);
        } else if (Accept(Tok::LBracket)) {
            auto index = std::make_unique<Expr>(ExprKind::Index, line);
            index->a = std::move(e);
            index->b = Expression();
            Expect(Tok::RBracket, "to close '['");
            e = std::move(index);
        } else if (Peek().type == Tok::LParen) {
            e = CallArguments(std::move(e));
        } else {
            return e;
        }
    }
}

ExprPtr Parser::CallArguments(ExprPtr callee) {
    auto call = std::make_unique<Expr>(ExprKind::Call, Expect(Tok::LParen, "").line);
    call->a = std::move(callee);
    if (!Accept(Tok::RParen)) {
        do {
            // An argument starting with '@' is parsed as an annotation rather than evaluated.
            call->items.push_back(Peek().type == Tok::At ? Annotation() : Expression());
        } while (Accept(Tok::Comma));
        Expect(Tok::RParen, "to close the argument list");
    }
    return call;
}

ExprPtr Parser::TableConstructor() {
    auto t = std::make_unique<Expr>(ExprKind::Table, Expect(Tok::LBrace, "").line);
    while (Peek().type != Tok::RBrace) {
        ExprPtr key;
        if (Accept(Tok::LBracket)) {
            key = Expression();
            Expect(Tok::RBracket, "to close the key");
            Expect(Tok::Assign, "after the key");
        } else if (Peek().type == Tok::Name && Peek(1).type == Tok::Assign) {
            key = std::make_unique<Expr>(ExprKind::String, Peek().line);
            key->text = Advance().text;
            Advance();
        }
        // keys and items stay parallel, and a positional entry pushes a null key: {1, x = 2} gives
        // keys [null, "x"] and items [1, 2].
        t->keys.push_back(std::move(key));
        t->items.push_back(Expression());
        // A trailing ',' or ';' is accepted, because the loop re-checks for '}' first.
        if (!Accept(Tok::Comma) && !Accept(Tok::Semicolon)) break;
    }
    Expect(Tok::RBrace, "to close the table");
    return t;
}

}  // namespace zorn
