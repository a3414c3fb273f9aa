#include "bind/my_binder.h"

#include <algorithm>

#include <absl/strings/ascii.h>
#include <fmt/format.h>

#include "bind/annotation_text.h"
#include "bind/binder_error.h"
#include "bind/fault_words.h"
#include "bind/typed_value.h"
#include "plugin/host_api.h"

namespace dbi {
namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Annotations that bind no value: they may be applied ahead of a table of
// records without moving any value's marker.
bool BindsNoValue(const AnnotationSpec& spec) {
    static const char* const kDirectives[] = {"@@",   "@limit",  "@range",    "@meta",  "@upper",
                                              "@null", "@unicode", "@encoding", "@result"};
    for (const char* prefix : kDirectives)
        if (StartsWith(spec.name, prefix)) return true;
    return spec.name.empty() || spec.name == "@datefield";
}

// How many arguments the annotation's own list holds.
std::size_t ArgumentCount(const ExprNode* head) {
    std::size_t n = 0;
    for (const ExprNode* item = head; item != nullptr; item = item->a.tag == ZOP_NODE ? item->a.u.node : nullptr)
        ++n;
    return n;
}

// Named for every value of every call, before anything can fail: built
// without the formatter, which costs more than binding the value.
std::string ArgumentName(int32_t position) { return "argument " + std::to_string(position); }

// Where an extra argument stands as the script author counts the call's
// arguments: from 1 at the session, the SQL text being 2.
std::string CallPosition(int32_t position) {
    return fmt::format("argument {} of the call, counting the session as 1", position + 3);
}

PlannedValue Planned(BindValue value, std::string what) {
    PlannedValue planned;
    planned.what = std::move(what);
    planned.value = std::make_shared<BindValue>(std::move(value));
    return planned;
}

// A value of a typed annotation: it is declared with the annotation's type
// where the database is told parameter types.
PlannedValue Declared(PlannedValue planned, int code) {
    planned.typeCode = code;
    return planned;
}

// What a literal binds when the annotation names no type.
PlannedValue UntypedArg(const ArgValue& value, const std::string& what) {
    return std::visit(
        [&](const auto& v) -> PlannedValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                return Planned(static_cast<Poco::Int32>(v ? 1 : 0), what);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                return Planned(static_cast<Poco::Int32>(v), what);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return Planned(static_cast<Poco::Int64>(v), what);
            } else if constexpr (std::is_same_v<T, HostValuePtr>) {
                if (IsOneDimensional(v.get())) {
                    if (auto list = HostArrayList(v.get(), std::nullopt, what)) return std::move(*list);
                }
                return HostScalar(v.get(), what);
            } else {
                return Planned(v, what);
            }
        },
        value);
}

// An out or io parameter whose variable is nil: its type, and NULL sent.
PlannedValue NullOutput(BindValue type, std::string what) {
    PlannedValue planned = Planned(std::move(type), std::move(what));
    planned.nullInput = true;
    return planned;
}

// The type of an output parameter whose variable holds nothing yet.
BindValue OutputStorage(std::optional<int> code) {
    TObject zero{};
    zero.type = ZT_INT;
    if (code) {
        if (auto value = HostToTypedValue(&zero, *code)) return *value;
    }
    return std::string();
}

}  // namespace

void MyBinder::parse(int32_t count, const TObject* args) { parsed_ = ParseAnnotations(count, args); }

void MyBinder::bind(Poco::Data::Statement& stmt, const std::vector<ParamMarker>& markers, int32_t count,
                    const TObject* args) {
    plan(markers, count, args);
    attach(stmt);
}

void MyBinder::attach(Poco::Data::Statement& stmt) {
    for (const auto& limit : rowLimits_) std::visit([&](const auto& l) { stmt.operator,(l); }, limit);
    plan_.attach(stmt, connector_);
}

void MyBinder::plan(const std::vector<ParamMarker>& markers, int32_t count, const TObject* args) {
    targets_.singleRowInto = parsed_.singleRowInto;
    auto specAt = [&](int32_t i) -> const std::optional<AnnotationSpec>& {
        return parsed_.specs[static_cast<std::size_t>(i)];
    };
    if (count == 1 && args[0].type == ZT_TABLE) {
        for (PlannedValue& list : TableLists(&args[0], dateFields_, ArgumentName(0))) plan_.add(std::move(list));
    } else if (count > 1 && count - parsed_.specCount == 1 && args[0].type == ZT_TABLE && !parsed_.hasDateSpec) {
        // A table of records with annotations: what binds no value goes
        // first (a @datefield must be known before the table binds); values
        // bind in argument order.
        for (int32_t i = 1; i < count; ++i)
            if (specAt(i) && BindsNoValue(*specAt(i))) applyAnnotation(*specAt(i), i, args[i]);
        for (PlannedValue& list : TableLists(&args[0], dateFields_, ArgumentName(0))) plan_.add(std::move(list));
        for (int32_t i = 1; i < count; ++i)
            if (specAt(i) && !BindsNoValue(*specAt(i))) applyAnnotation(*specAt(i), i, args[i]);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            if (specAt(i)) {
                applyAnnotation(*specAt(i), i, args[i]);
            } else if (args[i].type == ZT_TABLE) {
                if (!IsOneDimensional(&args[i]))
                    BinderError(
                        fmt::format("param {} must be 1D array: the table ({}) has keys other than 0, 1, "
                                    "2 ... or holds tables; pass a list such as {{1, 2, 3}}, or a table of "
                                    "records as the only argument after the SQL text",
                                    i, CallPosition(i)));
                if (auto list = HostArrayList(&args[i], std::nullopt, ArgumentName(i))) plan_.add(std::move(*list));
            } else {
                plan_.add(HostScalar(&args[i], ArgumentName(i)));
            }
        }
    }
    if (parsed_.namedMode) bindNamed(markers);
}

void MyBinder::applyAnnotation(const AnnotationSpec& spec, int32_t position, const TObject& written) {
    try {
        if (applyDirective(spec)) return;
        if (StartsWith(spec.name, "@")) bindGeneric(spec, position);
    } catch (const AnnotationError& fault) {
        BinderError(fmt::format("{}: {} ({}): {}", fault.fixed(), WrittenAnnotation(written), CallPosition(position),
                                fault.why()));
    }
}

void MyBinder::place(PlannedValue value, const AnnotationSpec& spec, const ParsedTarget& target) {
    value.direction = target.direction;
    value.annotation = spec.name;
    if (spec.hasVariable()) value.writeBack = spec.variable();
    if (target.key.empty()) {
        plan_.add(std::move(value));
    } else {
        named_[target.key] = std::move(value);
    }
}

void MyBinder::bindGeneric(const AnnotationSpec& spec, int32_t position) {
    try {
        bindValue(spec, position);
    } catch (const ValueRefused& refused) {
        BinderError(fmt::format("{} ({}): {}", ArgumentName(position), spec.name, refused.message()));
    }
}

void MyBinder::bindValue(const AnnotationSpec& spec, int32_t position) {
    const std::string type = spec.name.substr(1);
    const ParsedTarget target = ParseTarget(spec.target);
    const std::string what = ArgumentName(position);
    if (target.direction != ParamDirection::In && !connector_.can.output_parameters)
        BinderError(fmt::format("{} ({}): the {} connector cannot return output parameters; leave out the "
                                "direction, or call the procedure over an ODBC session",
                                spec.name, what, connector_.kind_name()));
    const bool output = target.direction != ParamDirection::In;

    // @i32(a, b, c) is a list of its three values whether its first
    // argument is a variable or a literal.
    if (!spec.hasVariable() || ArgumentCount(spec.args) > 1) {
        const std::vector<ArgValue> values = EvaluateArguments(ctx_, spec.args, spec.frameBase);
        if (values.empty())
            AnnotationFault(fmt::format("@ {} eval error", spec.name),
                            type == "datefield"
                                ? "@datefield takes the names of the record fields that hold dates, as in "
                                  "@datefield(\"born\")"
                                : fmt::format("{} binds the value in its brackets, as in {}(5); it was given none",
                                              spec.name, spec.name));
        if (type == "datefield") {
            for (const ArgValue& value : values)
                if (const auto* field = std::get_if<std::string>(&value)) dateFields_[*field] = 1;
            return;
        }
        if (type.empty()) {
            place(UntypedArg(values.front(), what), spec, target);
            return;
        }
        const int code = TypeCodeOf(type);
        if (values.size() >= 2) {
            plan_.add(Declared(ArgList(values, code, what), code));
            return;
        }
        std::optional<BindValue> value = ArgToTypedValue(values.front(), code);
        if (!value)
            AnnotationFault(fmt::format("@ {} type index {} error", type, values.front().index()),
                            LiteralKindWords(code, values.front()));
        place(Declared(Planned(std::move(*value), what), code), spec, target);
        return;
    }

    const TObject* q = VariableOf(ctx_, spec.variable());
    if (type.empty()) {
        if (q != nullptr && q->type == ZT_TABLE) {
            if (auto list = HostArrayList(q, std::nullopt, what)) place(std::move(*list), spec, target);
            return;
        }
        PlannedValue value = HostScalar(q, what);
        if (output && value.isNull()) value = NullOutput(OutputStorage(std::nullopt), what);
        place(std::move(value), spec, target);
        return;
    }
    const int code = TypeCodeOf(type);
    if (IsNil(q)) {
        place(Declared(output ? NullOutput(OutputStorage(code), what) : NullValue(what), code), spec, target);
        return;
    }
    if (std::optional<BindValue> value = HostToTypedValue(q, code)) {
        place(Declared(Planned(std::move(*value), what), code), spec, target);
        return;
    }
    if (q->type != ZT_TABLE)
        AnnotationFault(fmt::format("@ {} type {} error", type, static_cast<int>(q->type)), HostKindWords(code, q));
    if (auto list = HostArrayList(q, code, what)) place(Declared(std::move(*list), code), spec, target);
}

// The positional values bound so far take the `?` markers in order and
// each named entry its `:name` markers, so a text mixing both binds every
// value where it stands.  A text without `?` takes its positional values
// first; positional values beyond the `?` markers go last, for the marker
// count check to name.
void MyBinder::bindNamed(const std::vector<ParamMarker>& markers) {
    std::vector<PlannedValue> positional = plan_.takeValues();
    std::size_t next = 0;
    const bool anyQuestion =
        std::any_of(markers.begin(), markers.end(), [](const ParamMarker& m) { return !m.named(); });
    if (!anyQuestion) {
        for (PlannedValue& value : positional) plan_.add(std::move(value));
        next = positional.size();
    }
    for (const ParamMarker& marker : markers) {
        if (!marker.named()) {
            if (next < positional.size()) plan_.add(std::move(positional[next++]));
            continue;
        }
        const auto found = named_.find(absl::AsciiStrToUpper(marker.name));
        if (found == named_.end()) BinderError(fmt::format("can't found named param {}", marker.name));
        plan_.add(found->second);
    }
    for (; next < positional.size(); ++next) plan_.add(std::move(positional[next]));
}

}  // namespace dbi
