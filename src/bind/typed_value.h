// Typed annotations: `@i32(v)`, `@date(x)`, `@wstr(s)` ... convert a host
// value or an evaluated argument into the named type before it is bound.
#pragma once

#include <optional>
#include <string_view>

#include <zorn.h>

#include "bind/arg_value.h"
#include "result/bind_value.h"

namespace dbi {

// Column data type code of a type name (i8 ... datetime); throws
// "@ should has type" for a name outside the table.
int TypeCodeOf(std::string_view typeName);

// The value converted to the type of `code`; empty when the value is not
// one the type accepts.
std::optional<BindValue> HostToTypedValue(const TObject* value, int code);
std::optional<BindValue> ArgToTypedValue(const ArgValue& value, int code);

}  // namespace dbi
