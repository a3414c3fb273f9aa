// The binding state of one execution: reads the annotations of the extra
// arguments, binds the values in marker order, and keeps what the result
// conversion and the write-back need afterwards.
//
// Use: construct, parse() the extra arguments, prepare the SQL text with
// namedMode(), plan() the values (their parameterTypes() are then known, to
// finish the text with), attach() them onto the statement, execute, then
// writeBack().  bind() plans and attaches in one step.  The binder must
// outlive the execution: out and io bindings refer to its values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <Poco/Data/Statement.h>
#include <zorn.h>

#include "bind/annotation.h"
#include "bind/bind_plan.h"
#include "bind/host_columns.h"
#include "connector/connector.h"
#include "connector/statement/parameter_types.h"
#include "connector/statement/sql_markers.h"
#include "result/result_settings.h"

namespace dbi {

class MyBinder {
public:
    MyBinder(ZContext* ctx, const Connector& connector) : ctx_(ctx), connector_(connector) {}

    void parse(int32_t count, const TObject* args);
    bool namedMode() const { return parsed_.namedMode; }

    // `markers`: the `?` and `:name` markers of the SQL text in order (named
    // mode only): each value binds at its own marker.
    void bind(Poco::Data::Statement& stmt, const std::vector<ParamMarker>& markers, int32_t count,
              const TObject* args);

    // The two halves of bind(): the values read and checked for their
    // markers, then bound (with the @limit and @range directives) onto the
    // statement.
    void plan(const std::vector<ParamMarker>& markers, int32_t count, const TObject* args);
    void attach(Poco::Data::Statement& stmt);

    // After plan(): the type each marker's value is declared with, in marker
    // order.
    ParameterTypes parameterTypes() const { return plan_.parameterTypes(); }

    // After execution: out and io parameters into their variables.
    void writeBack() const { plan_.writeBack(ctx_); }
    bool hasOutputs() const { return plan_.hasOutputs(); }

    const ResultSettings& settings() const { return settings_; }
    const OutputTargets& targets() const { return targets_; }
    // The rows @limitlower asks for at least, when it was given.
    std::optional<Poco::UInt32> lowerLimit() const { return lowerLimit_; }

private:
    // `written`: the argument as the host handed it over, to show in the
    // message of a fault.
    void applyAnnotation(const AnnotationSpec& spec, int32_t position, const TObject& written);
    // The directives: true when the name selects one (it is then applied, or
    // kept for the statement).
    bool applyDirective(const AnnotationSpec& spec);
    void bindGeneric(const AnnotationSpec& spec, int32_t position);
    void bindValue(const AnnotationSpec& spec, int32_t position);  // bindGeneric, values not yet named
    void bindNamed(const std::vector<ParamMarker>& markers);
    // A value for the plan: positional at once, named into the map.
    void place(PlannedValue value, const AnnotationSpec& spec, const ParsedTarget& target);

    ZContext* ctx_;
    const Connector& connector_;
    ParsedArguments parsed_;
    ResultSettings settings_;
    OutputTargets targets_;
    DateFields dateFields_;
    std::map<std::string, PlannedValue> named_;  // upper-case key -> its value
    BindPlan plan_;
    std::optional<Poco::UInt32> lowerLimit_;
    // @limit and @range, in argument order, for attach().
    std::vector<std::variant<Poco::Data::Limit, Poco::Data::Range>> rowLimits_;
};

}  // namespace dbi
