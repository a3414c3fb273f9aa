// Runs a parsed Program on the host kernel.
//
// Variables live in the kernel's variable stack: the base frame (globals and
// the main chunk's locals) opens when the interpreter is made and stays open
// until it goes; every script function call opens a frame of its own.  The
// context's call-function entry reaches script functions (globals holding a
// function), the built-ins and the plug-in functions by name, so the
// plug-in can call a listener given by name.
//
// An error raised while the plug-in is calling back into the script cannot
// travel through the plug-in as an exception: the entry reports failure,
// keeps the error, and the interpreter raises it again once the plug-in
// function has returned.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ast.h"
#include "error.h"
#include "value.h"

namespace zorn {

class Interpreter;
using Builtin = Value (*)(Interpreter&, std::vector<Value>& args, int line);

class Interpreter {
public:
    Interpreter(const Program& program, std::ostream& out);
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // A function the plug-in registered; callable by name from scripts.
    void AddFunction(const std::string& name, ZornFunction fn);
    // Runs the main chunk; throws ScriptError.
    void Run();

    ZContext* context() const { return ctx_; }
    // Names of the plug-in functions, in registration order.
    const std::vector<std::string>& plugin_functions() const { return plugin_names_; }
    std::ostream& out() { return out_; }
    const std::string& file() const { return program_.file; }
    // The variable of a global, or nullptr when the script has none of that name.
    TObject* Global(const std::string& name);

    // The host context's call-function entry.
    static int CallEntry(const char* name, ZContext* ctx, TObject* args, int32_t count, TObject* result);

private:
    enum class Flow { Normal, Break, Return };
    class FrameGuard;

    Flow Exec(const Block& block);
    Flow Exec(const Stmt& s);
    Flow ExecFor(const Stmt& s);
    Value Eval(const Expr& e);
    Value EvalCall(const Expr& e);
    Value EvalTable(const Expr& e);
    Value EvalAnnotation(const Expr& e);
    const TObject* Peek(const Expr& e, Value& temp, bool code_follows = false);
    bool Test(const Expr& e);
    Value GetIndex(const TObject* object, const TObject* key, int line);
    void SetIndex(const TObject* object, const TObject* key, Value value, int line);
    TObject* Var(const VarRef& v);

    Value CallScript(const FuncProto& f, const TObject* args, int32_t count, int line);
    Value CallNamed(const std::string& name, std::vector<Value>& args, int line);
    Value CallPlugin(const std::string& name, ZornFunction fn, std::vector<Value>& args, int line);
    const FuncProto* ScriptFunction(const std::string& name);
    void RaisePending();

    const Program& program_;
    std::ostream& out_;
    ZContext* ctx_;
    int32_t base_ = 0;
    // Where each variable of the base frame and of the open function frames
    // lives, looked up once when its frame opens: the kernel's variable
    // stack keeps a variable in place while its frame is open, and a loop
    // reaches its variables on every turn.  frame_vars_ holds the open
    // function frames one after another; the running one starts at frame_at_.
    std::vector<TObject*> base_vars_;
    std::vector<TObject*> frame_vars_;
    size_t frame_at_ = 0;
    int depth_ = 0;
    int line_ = 0;  // of the statement running, for errors raised inside call-function
    Value returned_;
    std::map<std::string, ZornFunction> plugin_;
    std::vector<std::string> plugin_names_;
    std::map<std::string, Builtin> builtins_;
    // ZExpr records handed out for annotations, one per tree and frame base,
    // kept for the whole run: a callee may keep the value.
    std::map<std::pair<const ExprNode*, int32_t>, ZExpr> exprs_;
    std::optional<ScriptError> pending_;
};

void RegisterBuiltins(std::map<std::string, Builtin>& table);

}  // namespace zorn
