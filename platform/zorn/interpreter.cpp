/*
 * Walks the parsed tree: Exec runs statements and returns a Flow so that Break and Return climb to
 * their loop or call, and Eval turns each expression into an owned Value, with Peek reading
 * literals and variables in place where nothing can change them first. Calls go to script
 * functions, each in a frame that FrameGuard opens and closes, or to built-ins and plug-in
 * functions by name. CallEntry is the way back in from the plug-in. An error raised inside it is
 * kept in pending_ and thrown again by RaisePending once the plug-in function has returned.
 */
#include "interpreter.h"

#include <cmath>

namespace zorn {
namespace {

// FrameGuard refuses a new frame once depth_ reaches this, so at most 200 script frames are open
// at once.
constexpr int kMaxDepth = 200;

}  // namespace

// A function's frame, closed on every way out of the call.
class Interpreter::FrameGuard {
public:
    // Fail comes before any state changes, because a constructor that throws never runs the
    // destructor.
    FrameGuard(Interpreter& in, int32_t nslots, int line) : in_(in), outer_at_(in.frame_at_) {
        if (in_.depth_ >= kMaxDepth) Fail(in_.file(), line, "stack overflow (more than 200 nested calls)");
        ++in_.depth_;
        previous_ = Zorn_PushFrame(in_.ctx_, nslots);
        // Var adds a slot to frame_at_, so pointing frame_at_ at the end of the outer frames makes
        // slot 0 the first variable of this frame.
        in_.frame_at_ = in_.frame_vars_.size();
        // frame_base is read after the push, so it is the new frame's base.
        for (int32_t k = 0; k < nslots; ++k) in_.frame_vars_.push_back(Zorn_StackVar(in_.ctx_, in_.ctx_->frame_base + k));
    }
    // Undoes the constructor in reverse, on a normal return and on an exception alike.
    ~FrameGuard() {
        in_.frame_vars_.resize(in_.frame_at_);
        in_.frame_at_ = outer_at_;
        Zorn_PopFrame(in_.ctx_, previous_);
        --in_.depth_;
    }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;

private:
    Interpreter& in_;
    size_t outer_at_;
    int32_t previous_ = 0;
};

Interpreter::Interpreter(const Program& program, std::ostream& out)
    : program_(program), out_(out), ctx_(Zorn_NewContext(&Interpreter::CallEntry, this)) {
    // The base frame stays open for the interpreter's whole life, and base_ is kept for
    // annotations that name base-frame variables.
    Zorn_PushFrame(ctx_, program.base_slots);
    base_ = ctx_->frame_base;
    for (int32_t k = 0; k < program.base_slots; ++k) base_vars_.push_back(Zorn_StackVar(ctx_, base_ + k));
    RegisterBuiltins(builtins_);
}

Interpreter::~Interpreter() {
    // returned_ lets go of what a top-level return left while the context still exists.
    returned_ = Value();
    Zorn_FreeContext(ctx_);  // closes the base frame, releasing every global
}

void Interpreter::AddFunction(const std::string& name, ZornFunction fn) {
    // Registering a name again replaces its function but keeps its first place in the name list.
    if (plugin_.count(name) == 0) plugin_names_.push_back(name);
    plugin_[name] = fn;
}

void Interpreter::Run() {
    // A return in the main chunk only ends it, and its value is dropped.
    if (Exec(program_.main) == Flow::Return) returned_ = Value();
}

TObject* Interpreter::Global(const std::string& name) {
    auto it = program_.globals.find(name);
    return it == program_.globals.end() ? nullptr : base_vars_[static_cast<size_t>(it->second)];
}

TObject* Interpreter::Var(const VarRef& v) {
    const auto slot = static_cast<size_t>(v.slot);
    // slot must be non-negative. For example, with frame_at_ 5, frame slot 2 is frame_vars_[7].
    return v.base ? base_vars_[slot] : frame_vars_[frame_at_ + slot];
}

Interpreter::Flow Interpreter::Exec(const Block& block) {
    for (const auto& s : block) {
        Flow f = Exec(*s);
        // Passes Break and Return up so a loop, CallScript or Run can act on them.
        if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::Exec(const Stmt& s) {
    // Kept so that a built-in reached through CallEntry can still report the line that called it.
    line_ = s.line;
    switch (s.kind) {
        case StmtKind::Call: Eval(*s.value); return Flow::Normal;
        case StmtKind::Local: Store(Var(s.var), s.value ? Eval(*s.value) : Value()); return Flow::Normal;
        case StmtKind::Function: Store(Var(s.var), Value::Function(s.func)); return Flow::Normal;
        case StmtKind::Assign: {
            const Expr& t = *s.target;
            if (t.kind == ExprKind::Var) {
                Store(Var(t.var), Eval(*s.value));
            } else {
                // `t[i] = v` with nothing after the table that runs code writes
                // through the variable: no reference to the table is taken and
                // dropped on every store.
                Value held_object, held_key;
                // The object is read in place only if neither the key nor the value runs code. In
                // `t[i] = f()`, t is held because f could reassign it. The key likewise stays in
                // place only if the value runs no code.
                const TObject* object = Peek(*t.a, held_object, !t.b->pure || !s.value->pure);
                const TObject* key = Peek(*t.b, held_key, !s.value->pure);
                SetIndex(object, key, Eval(*s.value), s.line);
            }
            return Flow::Normal;
        }
        case StmtKind::If:
            // The first condition that is true runs its block. An extra block beyond the
            // conditions is the else.
            for (size_t k = 0; k < s.exprs.size(); ++k)
                if (Test(*s.exprs[k])) return Exec(s.blocks[k]);
            return s.blocks.size() > s.exprs.size() ? Exec(s.blocks.back()) : Flow::Normal;
        case StmtKind::While:
            // Break ends only this loop, and Return keeps climbing.
            while (Test(*s.exprs[0])) {
                Flow f = Exec(s.blocks[0]);
                if (f == Flow::Break) break;
                if (f == Flow::Return) return f;
            }
            return Flow::Normal;
        case StmtKind::For: return ExecFor(s);
        case StmtKind::Do: return Exec(s.blocks[0]);
        case StmtKind::Return: returned_ = s.value ? Eval(*s.value) : Value(); return Flow::Return;
        case StmtKind::Break: return Flow::Break;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::ExecFor(const Stmt& s) {
    // Start, stop and step are evaluated once, before the first turn.
    Value start = Eval(*s.exprs[0]);
    Value stop = Eval(*s.exprs[1]);
    Value step = s.exprs.size() > 2 ? Eval(*s.exprs[2]) : Value::Int(1);
    for (const Value* v : {&start, &stop, &step})
        if (!IsNumber(v->get())) Fail(file(), s.line, "'for' range needs numbers, got " + AKind(v->get()));
    // Integer bounds count in int64 and any real makes the whole loop count in doubles: `for i =
    // 1, 10, 3` yields 1, 4, 7, 10.
    bool integers = IsInteger(start.get()) && IsInteger(stop.get()) && IsInteger(step.get());
    double first = Zorn_AsDouble(start.get()), last = Zorn_AsDouble(stop.get()), inc = Zorn_AsDouble(step.get());
    // A zero step could never reach its stop.
    if (inc == 0) Fail(file(), s.line, "'for' step is zero");
    int64_t i = Zorn_AsInt64(start.get()), n = Zorn_AsInt64(stop.get()), di = Zorn_AsInt64(step.get());
    for (double x = first; integers ? (di > 0 ? i <= n : i >= n) : (inc > 0 ? x <= last : x >= last);) {
        // The counter lives in i or x, so a body that assigns the loop variable does not change
        // the count.
        Store(Var(s.var), integers ? Value::Int(i) : Value::Real(x));
        Flow f = Exec(s.blocks[0]);
        if (f == Flow::Break) break;
        if (f == Flow::Return) return f;
        if (integers) {
            // Stops instead of wrapping: a loop that runs to INT64_MAX with step 1 ends after that
            // value.
            if ((di > 0 && i > INT64_MAX - di) || (di < 0 && i < INT64_MIN - di)) break;
            i += di;
        } else {
            x += inc;
        }
    }
    return Flow::Normal;
}

Value Interpreter::Eval(const Expr& e) {
    // Operator errors (OpError) get the file and line of this expression.
    try {
        switch (e.kind) {
            case ExprKind::Nil: return Value();
            case ExprKind::Int: return Value::Int(e.i);
            case ExprKind::Real: return Value::Real(e.d);
            case ExprKind::String: return Value::Str(e.text);
            case ExprKind::WString: return Value::Wide(e.wide);
            case ExprKind::BString: return Value::Bytes(e.text);
            case ExprKind::Var:
                // Slot -1 is a bare function name, which has no value to read.
                if (e.var.slot < 0) Fail(file(), e.line, "'" + e.text + "' is a function, not a value");
                return Value::Copy(Var(e.var));
            case ExprKind::Index: {
                Value held_object, held_key;
                // The object is held only when evaluating the key could run code.
                const TObject* object = Peek(*e.a, held_object, !e.b->pure);
                return GetIndex(object, Peek(*e.b, held_key), e.line);
            }
            case ExprKind::Call: return EvalCall(e);
            case ExprKind::And: case ExprKind::Or: {
                Value left = Eval(*e.a);
                // Returns the deciding operand itself without evaluating the right one: `a or b`
                // with a truthy gives a.
                if (Truthy(left.get()) == (e.kind == ExprKind::Or)) return left;
                return Eval(*e.b);
            }
            case ExprKind::Unary: {
                Value held;
                const TObject* v = Peek(*e.a, held);
                // not yields the integer 1 or 0.
                if (e.op == Tok::Not) return Value::Int(!Truthy(v));
                return e.op == Tok::Minus ? Negate(v) : Length(v);
            }
            case ExprKind::Binary: {
                Value held_a, held_b;
                const TObject* a = Peek(*e.a, held_a, !e.b->pure);
                const TObject* b = Peek(*e.b, held_b);
                switch (e.op) {
                    case Tok::Eq: return Value::Int(Equal(a, b));
                    case Tok::Ne: return Value::Int(!Equal(a, b));
                    case Tok::Lt: return Value::Int(Less(a, b, false));
                    case Tok::Le: return Value::Int(Less(a, b, true));
                    // > and >= swap the operands and reuse Less.
                    case Tok::Gt: return Value::Int(Less(b, a, false));
                    case Tok::Ge: return Value::Int(Less(b, a, true));
                    case Tok::Concat: return Concat(a, b);
                    default: return Arith(e.op, a, b);
                }
            }
            case ExprKind::Table: return EvalTable(e);
            case ExprKind::Annotation: return EvalAnnotation(e);
        }
    } catch (const OpError& err) {
        Fail(file(), e.line, err.what());
    }
    return Value();
}

Value Interpreter::EvalTable(const Expr& e) {
    Value table;
    Zorn_ForceTable(ctx_, table.get(), static_cast<int32_t>(e.items.size()));
    int32_t next = 0;
    for (size_t k = 0; k < e.items.size(); ++k) {
        // Positional entries are numbered from 0, skipping keyed ones: in {x, k = y, z}, x gets 0
        // and z gets 1. Each key is evaluated before its value.
        Value key = e.keys[k] ? Eval(*e.keys[k]) : Value::Int(next++);
        SetIndex(table.get(), key.get(), Eval(*e.items[k]), e.items[k]->line);
    }
    return table;
}

// The trees are built once; the record handed over carries the frame base
// that turns the tree's slots into this call's variables.
Value Interpreter::EvalAnnotation(const Expr& e) {
    // A tree that names frame variables is bound to the running function's frame, and any other
    // tree to the base frame.
    int32_t frame_base = e.frame_vars ? ctx_->frame_base : base_;
    // Records are reused per tree and frame base, and a std::map keeps their addresses fixed while
    // entries are added.
    ZExpr& z = exprs_[{e.tree, frame_base}];
    z.root = e.tree;
    z.frame_base = frame_base;
    return Value::Expression(&z);
}

// A value to read and let go: a literal's record or a variable read in
// place, anything else evaluated into `temp`.  A variable is read in place
// only when no code runs before the caller is done with it (`code_follows`
// false): code could assign the variable and release what it held.
const TObject* Interpreter::Peek(const Expr& e, Value& temp, bool code_follows) {
    // A String literal's record borrows the Expr's text, so it is valid only while the Program
    // lives.
    if (e.has_literal) return &e.literal;
    // Slot -1 falls through to Eval, which reports the name as no value.
    if (e.kind == ExprKind::Var && e.var.slot >= 0 && !code_follows) return Var(e.var);
    temp = Eval(e);
    return temp.get();
}

// A condition's value goes before the branch runs.
bool Interpreter::Test(const Expr& e) {
    Value held;
    return Truthy(Peek(e, held));
}

Value Interpreter::GetIndex(const TObject* object, const TObject* key, int line) {
    if (object->type == ZT_TABLE) return Value::Copy(Zorn_HashGet(object->v.t, key));
    std::string name;
    // Only a handle with a narrow-text key reaches the member callback. Anything else is an error.
    if (object->type == ZT_HANDLE && NarrowBytes(key, &name)) {
        // The member callback may run script code that assigns the variable
        // the handle came from: it gets a reference of its own.
        Value held = Value::Copy(object);
        TObject* o = held.get();
        Value out;
        if (!Zorn_AnyGetMember(ctx_, o, name.c_str(), out.get())) {
            std::string why;  // a refusing callback may leave its reason in the value
            bool told = NarrowBytes(out.get(), &why) && !why.empty();
            Fail(file(), line, "cannot read member '" + name + "' of " + Display(o) + (told ? ": " + why : ""));
        }
        // A callback that re-entered the script may have left an error to raise.
        RaisePending();
        return out;
    }
    Fail(file(), line, "attempt to index " + AKind(object) + " value");
}

void Interpreter::SetIndex(const TObject* object, const TObject* key, Value value, int line) {
    if (object->type == ZT_TABLE) {
        TObject* slot = Zorn_HashSet(ctx_, object->v.t, key);
        // The hash refuses keys other than integers and strings by returning no slot.
        if (slot == nullptr) Fail(file(), line, "a table key is an integer or a string, not " + AKind(key));
        Store(slot, std::move(value));
        return;
    }
    std::string name;
    if (object->type == ZT_HANDLE && NarrowBytes(key, &name)) {
        Value held = Value::Copy(object);  // as in GetIndex: the callback may run script code
        TObject* o = held.get();
        if (!Zorn_AnySetMember(ctx_, o, name.c_str(), value.get()))
            Fail(file(), line, "cannot set member '" + name + "' of " + Display(o));
        RaisePending();
        return;
    }
    Fail(file(), line, "attempt to index " + AKind(object) + " value");
}

Value Interpreter::EvalCall(const Expr& e) {
    const Expr& callee = *e.a;
    std::vector<Value> args;
    args.reserve(e.items.size());
    // A bare name that is no variable goes straight to the built-ins and plug-ins, with its
    // arguments evaluated first.
    if (callee.kind == ExprKind::Var && callee.var.slot < 0) {
        for (const auto& a : e.items) args.push_back(Eval(*a));
        return CallNamed(callee.text, args, e.line);
    }
    // The callee is evaluated before its arguments.
    Value f = Eval(callee);
    for (const auto& a : e.items) args.push_back(Eval(*a));
    if (f.type() == ZT_FUNCTION) {
        std::vector<TObject> argv;
        argv.reserve(args.size());
        for (Value& a : args) argv.push_back(*a.get());  // borrowed: the frame copies them
        return CallScript(*static_cast<const FuncProto*>(f.get()->v.p), argv.data(),
                          static_cast<int32_t>(argv.size()), e.line);
    }
    // A variable holding nil falls back to lookup by its name.
    if (f.type() == ZT_NIL && callee.kind == ExprKind::Var) return CallNamed(callee.text, args, e.line);
    Fail(file(), e.line, "attempt to call " + AKind(f.get()) + " value");
}

Value Interpreter::CallScript(const FuncProto& f, const TObject* args, int32_t count, int line) {
    FrameGuard frame(*this, f.nslots, line);
    // Arguments beyond nparams are ignored, and parameters beyond the arguments keep what the new
    // frame gave them.
    for (int32_t k = 0; k < count && k < f.nparams; ++k) Zorn_CopyObject(ctx_, Var(VarRef{false, k}), &args[k]);
    // Falling off the end yields nil. Moving returned_ out leaves it empty for the next return.
    if (Exec(f.body) != Flow::Return) return Value();
    return std::move(returned_);
}

const FuncProto* Interpreter::ScriptFunction(const std::string& name) {
    TObject* g = Global(name);
    // Only a global that holds a function counts, so locals and non-function globals give nullptr.
    return g != nullptr && g->type == ZT_FUNCTION ? static_cast<const FuncProto*>(g->v.p) : nullptr;
}

Value Interpreter::CallNamed(const std::string& name, std::vector<Value>& args, int line) {
    auto b = builtins_.find(name);
    // Built-ins come before plug-in functions of the same name.
    if (b != builtins_.end()) return b->second(*this, args, line);
    auto p = plugin_.find(name);
    if (p != plugin_.end()) return CallPlugin(name, p->second, args, line);
    Fail(file(), line, "attempt to call '" + name + "': no such function");
}

namespace {

// What kind of value an argument is, as a script author names it.
std::string KindOf(const TObject& v) {
    switch (v.type) {
    case ZT_INT: case ZT_INT64: return "integer";
    case ZT_REAL: return "real";
    case ZT_STRING: case ZT_STROBJ: return "string";
    case ZT_WSTRING: return "wide string";
    case ZT_BINARY: return "byte string";
    case ZT_TABLE: return "table";
    case ZT_FUNCTION: return "function";
    case ZT_NIL: return "nil";
    case ZT_EXPR: return "annotation";
    case ZT_HANDLE: return Display(&v);
    // Types not named above are shown by their number.
    default: return "value of type " + std::to_string(v.type);
    }
}

// "bad argument to f": the plug-in refused its arguments without saying
// which; the runner says what it passed.
std::string BadArguments(const std::string& name, const std::vector<TObject>& argv) {
    std::string kinds;
    // Lists argument kinds like "integer, string".
    for (std::size_t k = 0; k < argv.size(); ++k) kinds += (k ? ", " : "") + KindOf(argv[k]);
    return "bad argument to " + name + ": it was called with (" + kinds + "), which it does not take; " +
           "docs/functions.md says what " + name + " takes";
}

}  // namespace

Value Interpreter::CallPlugin(const std::string& name, ZornFunction fn, std::vector<Value>& args, int line) {
    std::vector<TObject> argv;
    argv.reserve(args.size());
    // Each argument's content moves into a raw record owned by argv until it is freed below.
    for (Value& a : args) argv.push_back(a.Release());
    Value result;
    int32_t rc = fn(ctx_, argv.data(), static_cast<int32_t>(argv.size()), result.get());
    // The message is built before the arguments are freed, since KindOf reads them.
    const std::string refused = rc == 0 ? BadArguments(name, argv) : std::string();
    for (TObject& a : argv) Zorn_FreeObjectContent(&a);
    // An error from a callback goes first, ahead of the plug-in's own refusal.
    RaisePending();
    if (rc == 0) Fail(file(), line, refused);
    const TObject* r = result.get();
    bool borrowed_text = (r->type == ZT_STRING || r->type == ZT_WSTRING || r->type == ZT_BINARY) &&
                         (r->hflags & ZF_OWNED) == 0 && r->v.p != nullptr;
    if (borrowed_text) return Value::Copy(r);  // a Zorn_SetConst* result must not outlive the plug-in's buffer
    return result;
}

void Interpreter::RaisePending() {
    if (!pending_) return;
    // pending_ is cleared before the throw so that later callbacks are served again.
    ScriptError e = *pending_;
    pending_.reset();
    throw e;
}

int Interpreter::CallEntry(const char* name, ZContext* ctx, TObject* args, int32_t count, TObject* result) {
    auto* self = static_cast<Interpreter*>(ctx->embedder);
    // Once a callback has failed, every further call fails until RaisePending throws.
    if (self->pending_) return 0;  // an earlier callback failed: the script is unwinding
    try {
        Value r;
        // Lookup here tries script globals first, then plug-in functions, then built-ins.
        if (const FuncProto* f = self->ScriptFunction(name)) {
            // The function's own line is used for a depth overflow, since the plug-in call has no
            // script line.
            r = self->CallScript(*f, args, count, f->line);
        } else if (auto p = self->plugin_.find(name); p != self->plugin_.end()) {
            // Plug-in functions get the caller's records and result unchanged.
            return p->second(ctx, args, count, result);
        } else if (auto b = self->builtins_.find(name); b != self->builtins_.end()) {
            std::vector<Value> copies;
            // Built-ins may take and move their arguments, so they get copies.
            for (int32_t k = 0; k < count; ++k) copies.push_back(Value::Copy(&args[k]));
            r = b->second(*self, copies, self->line_);
        } else {
            return 0;
        }
        // The result goes into the plug-in's record as a copy.
        Zorn_CopyObject(ctx, result, r.get());
        return 1;
    } catch (const ScriptError& e) {
        // The error cannot pass through the plug-in's frames, so it is kept and 0 reports the
        // failure.
        self->pending_ = e;
        return 0;
    }
}

}  // namespace zorn
