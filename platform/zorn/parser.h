// Recursive-descent parser: tokens to a Program, with variables resolved to
// frame slots as it goes.  The annotation half lives in parse_annotation.cpp.
//
// Scoping: a function sees its own parameters and locals (its frame), the
// main chunk's locals declared before it and every global (the base frame).
// It does not see the locals of an enclosing function: there are no closures.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "ast.h"

namespace zorn {

class Parser {
public:
    Parser(const std::string& source, const std::string& file);
    std::unique_ptr<Program> Run();

private:
    struct FuncState {
        bool main = false;
        int32_t nslots = 0;
        int loops = 0;  // loops around the statement being parsed
        std::vector<std::pair<std::string, int32_t>> locals;  // visible locals, innermost last
    };
    // Annotation callees that may turn out to be global variables once the
    // whole script has been read.
    struct PendingCallee {
        ExprNode* call;
        std::string name;
        Expr* annotation;
    };
    enum class AnnotPos { AfterAt, AfterAtAt, Arg };

    // tokens
    const Token& Peek(size_t k = 0) const;
    const Token& Advance();
    bool Accept(Tok t);
    const Token& Expect(Tok t, const char* what);
    [[noreturn]] void Error(const std::string& message) const;
    [[noreturn]] void ErrorAt(int line, const std::string& message) const;

    // scopes
    int32_t DeclareLocal(const std::string& name);
    VarRef Resolve(const std::string& name, int line);
    bool FindLocal(const std::string& name, VarRef* out) const;
    int32_t GlobalSlot(const std::string& name);

    // statements
    Block ParseBlock();
    bool BlockEnds() const;
    std::unique_ptr<Stmt> Statement();
    std::unique_ptr<Stmt> FunctionStatement(int line, bool local);
    std::unique_ptr<Stmt> IfStatement(int line);
    std::unique_ptr<Stmt> ForStatement(int line);

    // expressions
    ExprPtr Expression(int min_prec = 0);
    ExprPtr Unary();
    ExprPtr Primary();
    ExprPtr Simple();
    ExprPtr TableConstructor();
    ExprPtr CallArguments(ExprPtr callee);

    // annotations (parse_annotation.cpp)
    ExprPtr Annotation();
    ExprOperand AnnotBody(AnnotPos pos, ExprNode* holder, Expr& use);
    ExprOperand AnnotOperand(AnnotPos pos, ExprNode* holder, Expr& use);
    ExprOperand AnnotName(AnnotPos pos, Expr& use);
    ExprOperand AnnotArgs(Expr& use);
    ExprOperand AnnotTable(Expr& use);
    ExprOperand AnnotVar(const std::string& name, int line, Expr& use);
    ExprNode* NewNode(int32_t kind);
    const char* Text(const std::string& s);
    void ResolvePending();

    std::vector<Token> toks_;
    size_t pos_ = 0;
    std::unique_ptr<Program> prog_;
    std::vector<FuncState> funcs_;          // innermost last; [0] is the main chunk
    std::set<std::string> assigned_;        // globals the script assigns somewhere
    std::vector<Expr*> callees_;            // name callees of ordinary calls, resolved at the end
    std::vector<PendingCallee> pending_;
};

ExprOperand NodeOperand(ExprNode* n);

}  // namespace zorn
