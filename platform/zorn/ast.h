// The parsed form of a zorn script.  A Program owns everything the parser
// made: statements, function prototypes and the host expression trees of the
// `@` annotations, which must outlive every call that passes them.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <zorn.h>

#include "lexer.h"

namespace zorn {

// Where a variable lives: the base frame (globals and the main chunk's
// locals) or the frame of the running function (its parameters and locals).
struct VarRef {
    bool base = true;
    int32_t slot = -1;  // -1: a name that is not a variable (a callee looked up by name)
};

enum class ExprKind { Nil, Int, Real, String, WString, BString, Var, Index, Call, Binary, Unary, And, Or, Table,
                      Annotation };

struct Expr {
    ExprKind kind;
    int line;
    int64_t i = 0;                  // Int
    double d = 0;                   // Real
    std::string text;               // String, BString; Var: its name
    std::u16string wide;            // WString
    VarRef var;                     // Var
    Tok op = Tok::Eof;              // Binary, Unary
    std::unique_ptr<Expr> a, b;     // Index: object and key; Call: callee; Binary/And/Or: operands; Unary: a
    std::vector<std::unique_ptr<Expr>> items;  // Call: arguments; Table: values
    std::vector<std::unique_ptr<Expr>> keys;   // Table: key per value, null for a positional entry
    ExprNode* tree = nullptr;       // Annotation: the kind-114 root
    bool frame_vars = false;        // Annotation: names variables of the running function's frame
    bool base_vars = false;         // Annotation: names variables of the base frame
    // Set once the script is parsed.  `pure`: evaluating it runs no script
    // or plug-in code (no call, no member read of a handle), so no variable
    // can change meanwhile.  `literal`: Nil, Int, Real and String carry their
    // value as a record to read in place; a String's record borrows `text`.
    bool pure = false;
    bool has_literal = false;
    TObject literal{};

    Expr(ExprKind k, int l) : kind(k), line(l) {}
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;
struct FuncProto;

enum class StmtKind { Call, Local, Assign, If, While, For, Function, Return, Break, Do };

struct Stmt {
    StmtKind kind;
    int line;
    VarRef var;                 // Local, For, Function: the variable written
    ExprPtr target;             // Assign: a Var or Index expression
    ExprPtr value;              // Call, Local (may be null), Assign, Return (may be null)
    std::vector<ExprPtr> exprs; // If/While: conditions; For: start, stop and optional step
    std::vector<Block> blocks;  // If: one per condition, then the else block if any; While/For/Do: the body
    const FuncProto* func = nullptr;  // Function

    Stmt(StmtKind k, int l) : kind(k), line(l) {}
};

struct FuncProto {
    std::string name;
    int line = 0;
    int32_t nparams = 0;
    int32_t nslots = 0;  // frame size: parameters first, then every local
    Block body;
};

struct Program {
    std::string file;
    Block main;
    int32_t base_slots = 0;                  // size of the base frame
    std::map<std::string, int32_t> globals;  // global name -> base-frame slot
    std::deque<FuncProto> funcs;
    // Storage of the annotation trees: deques keep addresses stable.
    std::deque<ExprNode> nodes;
    std::deque<std::string> texts;
    std::deque<std::u16string> wides;
    std::vector<const Expr*> annotations;    // in source order
};

// Parses a whole script; throws ScriptError ("file:line: message").
// Every expression of the result has its `pure` and `literal` set.
std::unique_ptr<Program> Parse(const std::string& source, const std::string& file);

}  // namespace zorn
