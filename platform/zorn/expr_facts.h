// What the interpreter may know of an expression before running it: whether
// evaluating it can run code, and the record of a literal.
#pragma once

#include "ast.h"

namespace zorn {

// Sets `pure` and `literal` on every expression of the program.
void MarkExpressions(Program& program);

}  // namespace zorn
