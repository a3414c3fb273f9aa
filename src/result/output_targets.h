// Delivering a result into the script variables its annotations named:
// the column description into the first `@meta` variable, the rows into the
// `@@` variables, and a filled binder value (an output parameter) into a
// variable.
#pragma once

#include <Poco/Dynamic/Var.h>
#include <zorn.h>

#include "connector/statement/result_source.h"
#include "result/bind_value.h"
#include "result/host_value.h"
#include "result/output_target_types.h"
#include "result/result_settings.h"

namespace dbi {

// The first meta variable becomes a 0-based array of {name, type name}.
void DescribeColumns(ZContext* ctx, const OutputTargets& targets, ResultSource& source,
                     const ResultSettings& settings);

// The rows into the `@@` targets; target i receives column i.
//
// Typed targets (singleRowInto): a scalar target receives the one row's
// cell converted to its declared type, a vector target an array of every
// row's cell; a scalar target offered several rows is refused.  Plain `@@`
// and `@@vec` targets: one row gives each target its cell (a vector target
// an array of one), several rows give every target an array.  Zero rows
// leave the targets unchanged; a NULL cell of a single row gives nil; a
// result without columns changes nothing.  A target beyond the result's
// columns, or a cell its declared type cannot hold, is refused with a
// Poco::Data::DataException naming the target; shape refusals come before
// any variable changes.
void DeliverIntoTargets(ZContext* ctx, const OutputTargets& targets, ResultSource& source,
                        const ResultSettings& settings);

// A filled binder value into a host value (output parameters, typed
// targets) by the rules of result/host_value.h: a scalar as its one value,
// a vector as a 0-based array of such values, a dynamic value by the type
// it holds (empty: nil), a placeholder not at all.
void BinderValueToHost(ZContext* ctx, TObject* dest, const BindValue& value, const HostValueRules& rules);

}  // namespace dbi
