// Host values and tables turned into the values a statement binds.
//
// A scalar binds by its host kind.  A table binds as lists, one per
// parameter, each element converted to the list's type as a typed
// annotation converts a scalar: a one-dimensional array is one list; a
// two-dimensional array one list per column (integer keys of the cells);
// an array of records one list per field of the first record.  A nil or
// missing element is NULL; an element that does not convert, or that the
// list's type cannot hold exactly, is refused, naming the argument and the
// element, never replaced by an invented or approximate value.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <zorn.h>

#include "bind/arg_value.h"
#include "bind/bind_plan.h"

namespace dbi {

// Field names compared without regard to case.
struct Caseless {
    bool operator()(const std::string& a, const std::string& b) const;
};
using DateFields = std::map<std::string, int, Caseless>;

// A host scalar by its kind: integer, real, strings, byte string, 64-bit
// integer, wide string; nil and every other kind bind NULL.
PlannedValue HostScalar(const TObject* value, std::string what);

// An integer-keyed table with no other keys and no table elements.
bool IsOneDimensional(const TObject* table);

// A one-dimensional array as one list of the type of `code` (a column data
// type code), or without one of the narrowest type that holds every non-nil
// element exactly (integers with 64-bit integers: 64-bit; with reals: real).
// Nothing when the table has no integer-keyed element.
std::optional<PlannedValue> HostArrayList(const TObject* table, std::optional<int> code, const std::string& what);

// A table bound alone: a one-dimensional array as one list, an array of
// records one list per field of its first record, else one list per column.
std::vector<PlannedValue> TableLists(const TObject* table, const DateFields& dateFields, const std::string& what);

// The values of a multi-value typed annotation, @i32(1, 2, 3), as one list.
PlannedValue ArgList(const std::vector<ArgValue>& values, int code, const std::string& what);

}  // namespace dbi
