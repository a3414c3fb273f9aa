// Compact canonical text of a host expression tree, for tests and for
// `zorn --dump-trees`:
//   node     KIND(a, b), with [extra] after KIND when it is not 0; a null
//            second operand is left out, both null give KIND()
//   operand  - (null node), "text" (tag 2), 42 (tag 3), 2.5 (tag 4, always
//            with a point or exponent), $3 (tag 5 slot), L"text" (tag 10),
//            ?TAG:0 for any other tag
// e.g. @i32(x) with x in slot 0: 114(-, 109(3(77(1000("i32")), 105(-, $0))))
#pragma once

#include <string>

#include <zorn.h>

namespace zorn {

std::string DumpTree(const ExprNode* node);
std::string DumpOperand(const ExprOperand& op, const ExprNode* holder);

}  // namespace zorn
