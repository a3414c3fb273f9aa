// Delivering a result into the script variables its annotations named:
// the column description into the first `@meta` variable, the rows into the
// `@@` variables, and a filled binder value (an output parameter) into a
// variable.
#pragma once

#include <Poco/Dynamic/Var.h>
#include <zorn.h>

#include "bind/bind_value.h"
#include "connector/result_source.h"
#include "result/result_settings.h"

namespace dbi {

// The first meta variable becomes a 0-based array of {name, type name}.
void DescribeColumns(ZContext* ctx, const OutputTargets& targets, ResultSource& source,
                     const ResultSettings& settings);

// The rows into the `@@` targets.  Zero rows leave the targets unchanged;
// a NULL cell gives nil; a target beyond the result's columns is refused.
void DeliverIntoTargets(ZContext* ctx, const OutputTargets& targets, ResultSource& source,
                        const ResultSettings& settings);

// A filled binder value into a host value (output parameters).
void BinderValueToHost(ZContext* ctx, TObject* dest, const BindValue& value);
void DynamicValueToHost(ZContext* ctx, const Poco::Dynamic::Var& value, TObject* dest);

}  // namespace dbi
