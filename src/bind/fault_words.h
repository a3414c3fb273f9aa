// The words after a binder fault's fixed text: what the annotation expects
// and what it was given, in the terms a script author uses.
#pragma once

#include <string>
#include <string_view>

#include <zorn.h>

#include "bind/arg_value.h"

namespace dbi {

// For a type name outside the table: which names there are, and the
// nearest one when the name looks misspelt ("limt": did you mean @limit?).
std::string UnknownTypeWords(std::string_view typeName);

// For a literal the type of `code` does not take.
std::string LiteralKindWords(int code, const ArgValue& value);

// For a variable's value the type of `code` does not take.
std::string HostKindWords(int code, const TObject* value);

// "a string", "an integer", "a table" ... as the script author names them.
std::string ArgKind(const ArgValue& value);
std::string HostKind(const TObject* value);

}  // namespace dbi
