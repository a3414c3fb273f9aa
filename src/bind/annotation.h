// The annotation language of the arguments after the SQL text.
//
// A script argument written `@...` reaches the plug-in unevaluated, as a
// host expression tree (ZT_EXPR).  ParseAnnotations recognises, for every
// extra argument, whether it is an annotation and of which form: a call
// `@f(a, b)`, a nested `@@f(v)` / `@@v`, the variable-call form `@v(...)`,
// a plain `@v`, each optionally under a target `=> ":name, out"`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zorn.h>

#include "result/bind_value.h"

namespace dbi {

enum class ParamDirection { In = 0, Out = 1, Io = 2 };

struct AnnotationSpec {
    std::string name;            // "@..." ; empty for the variable-call form
    int32_t slot = -1;           // the annotated variable, -1 when none
    const ExprNode* args = nullptr;  // head of the argument list, null when none
    int32_t frameBase = 0;
    std::string target;          // text of the target operator, empty when none

    bool hasVariable() const { return slot >= 0; }
    VariableRef variable() const { return VariableRef{slot, frameBase}; }
};

struct ParsedArguments {
    // One entry per extra argument, in argument order; empty where the
    // argument is not an annotation.
    std::vector<std::optional<AnnotationSpec>> specs;
    int32_t specCount = 0;
    bool namedMode = false;      // some target starts with ':'
    bool hasDateSpec = false;    // an "@date" or "@datetime" annotation outside named mode
    bool singleRowInto = true;   // false when some annotation is exactly "@@" or "@@vec"
};

// Reads `count` extra arguments; nothing is bound or evaluated.  Throws
// Poco::Data::DataException for host trees of a shape the host never builds.
ParsedArguments ParseAnnotations(int32_t count, const TObject* args);

// The target text split into its named key (upper-cased; empty: positional)
// and its direction.  Throws "-> named param should start with :" and
// refuses an unknown direction word or an empty first part.
struct ParsedTarget {
    std::string key;
    ParamDirection direction = ParamDirection::In;
};
ParsedTarget ParseTarget(const std::string& target);

}  // namespace dbi
