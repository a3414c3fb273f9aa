// Evaluating an annotation's own arguments: `@limit(10)`, `@i32(1, 2, 3)`,
// `@datefield("when")`.  Literals, variables, host calls and constructors
// each give one ArgValue.  Texts are copied at evaluation, so a value stays
// valid whatever the script or the host does with the original afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <Poco/UTFString.h>
#include <zorn.h>

namespace dbi {

// A host value the evaluation made or copied; freed (content and record)
// when the last holder lets go.
using HostValuePtr = std::shared_ptr<TObject>;
HostValuePtr MakeHostValue();  // a new nil record owned this way

// Alternative order is the "type index" of the binder's messages:
// 0 bool, 1 32-bit integer, 2 64-bit integer, 3 double, 4 host object,
// 5 wide string, 6 string.
using ArgValue = std::variant<bool, int32_t, int64_t, double, HostValuePtr, Poco::UTF16String, std::string>;

// Evaluates the argument list headed by `head` (null: no arguments) in the
// frame the annotation was written in.
std::vector<ArgValue> EvaluateArguments(ZContext* ctx, const ExprNode* head, int32_t frameBase);

}  // namespace dbi
