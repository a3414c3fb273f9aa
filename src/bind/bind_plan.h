// The values one statement binds, collected in marker order and attached
// to the statement together once the arguments are all read.
//
// Collecting first lets the whole statement be checked before anything is
// bound: the data layer runs a statement once per row of its first list
// only, so
//   - a single value beside lists is widened to the lists' length (the same
//     value in every row) instead of being sent once and dropping rows;
//   - lists of different lengths are refused, naming the arguments;
//   - lists go as one bulk binding when the connector can, and row by row
//     when it cannot or when a list holds a NULL (bulk bindings carry no
//     NULL).
// Out and io parameters are bound by the connector (output_parameter.h),
// which returns them exactly, NULL included.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <Poco/Data/Statement.h>
#include <zorn.h>

#include "bind/annotation.h"
#include "connector/connector.h"
#include "connector/statement/output_parameter.h"
#include "connector/statement/parameter_types.h"
#include "result/bind_value.h"

namespace dbi {

struct PlannedValue {
    std::string what;            // "argument 2", "argument 0, column id": for messages
    BindValuePtr value;          // a scalar alternative, or a vector one (13-32)
    bool isVector = false;
    std::vector<char> nulls;     // vectors: 1 where the element is NULL (empty: none)
    ParamDirection direction = ParamDirection::In;
    VariableRef writeBack;       // out and io: the variable that receives the value
    bool nullInput = false;      // io: send NULL (value then only gives the type)
    std::string annotation;      // the annotation's name, for messages
    std::optional<int> typeCode; // the column data type code a typed annotation declares

    std::size_t rows() const;    // elements of a vector
    bool isNull() const;         // a scalar NULL (an empty dynamic value)
};

// A NULL scalar.
PlannedValue NullValue(std::string what);

class BindPlan {
public:
    void add(PlannedValue value) { values_.push_back(std::move(value)); }
    bool empty() const { return values_.empty(); }
    // The values added so far, handed over (the plan is then empty).
    std::vector<PlannedValue> takeValues() { return std::exchange(values_, {}); }

    // The type each value is declared with, in the order added: a typed
    // annotation's own type (a NULL's too), else the value's kind, integers
    // as 32 bits when every value fits there; texts and untyped NULLs are
    // left to the database (FDT_UNKNOWN).  A list declares its elements'.
    ParameterTypes parameterTypes() const;

    // Checks and attaches every value to `stmt`, in the order added.
    void attach(Poco::Data::Statement& stmt, const Connector& connector);

    // After execution (and after its further data sets were read): out and
    // io values into their variables; a NULL makes the variable nil.
    void writeBack(ZContext* ctx) const;

    // The values the out and io parameters delivered, in marker order
    // (empty for NULL).
    std::vector<Poco::Dynamic::Var> outputValues() const;
    // Whether any value attached is an out or io parameter.
    bool hasOutputs() const { return !outputs_.empty(); }

private:
    struct Output {
        OutputParameterPtr parameter;
        int typeCode;
        VariableRef variable;
        std::string name;  // for refusals of what it delivers: "argument 2 (@u64)"
    };

    std::vector<PlannedValue> values_;
    std::vector<Output> outputs_;
};

}  // namespace dbi
