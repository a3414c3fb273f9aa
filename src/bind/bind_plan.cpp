#include "bind/bind_plan.h"

#include <type_traits>

#include <Poco/Data/Binding.h>
#include <Poco/Data/DataException.h>
#include <Poco/Nullable.h>
#include <fmt/format.h>

#include "bind/binder_error.h"
#include "connector/exact_binding.h"
#include "connector/owned_bindings.h"
#include "result/output_targets.h"

namespace dbi {
namespace {

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {
    using Element = T;
};

// Kinds the backends' own binders would alter: they go through BindExact.
template <class T>
constexpr bool kExact = std::is_same_v<T, Poco::UInt32> || std::is_same_v<T, Poco::UInt64> ||
                        std::is_same_v<T, Poco::DateTime> || std::is_same_v<T, Poco::UTF16String>;

template <class T>
void BindList(Poco::Data::Statement& stmt, Backend backend, const std::vector<T>& values,
              const std::vector<char>& nulls, bool bulk, const std::string& what) {
    if (nulls.empty()) {
        if constexpr (kExact<T>) {
            BindExact(stmt, backend, values, what, bulk);
        } else {
            AddOwnedValues(stmt, values, bulk);
        }
        return;
    }
    std::vector<Poco::Nullable<T>> withNulls;
    withNulls.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (nulls[i] != 0) {
            withNulls.emplace_back();
        } else {
            withNulls.emplace_back(values[i]);
        }
    }
    if constexpr (kExact<T>) {
        BindExact(stmt, backend, withNulls, what);
    } else {
        AddOwnedRows(stmt, std::move(withNulls));
    }
}

Poco::Data::AbstractBinding::Direction DirectionOf(ParamDirection direction) {
    return direction == ParamDirection::Out ? Poco::Data::AbstractBinding::PD_OUT
                                            : Poco::Data::AbstractBinding::PD_IN_OUT;
}

void BindScalar(Poco::Data::Statement& stmt, Backend backend, PlannedValue& planned) {
    std::visit(
        [&](auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (IsList<T>::value || std::is_same_v<T, Placeholder> || std::is_same_v<T, OwnedHostObject>) {
                BinderError("can't convert placeholder");
            } else if constexpr (std::is_same_v<T, Poco::Dynamic::Var>) {
                // Only NULL travels as a dynamic value.
                stmt.addBind(Poco::Data::Keywords::use(Poco::Data::Keywords::null));
            } else if (planned.direction != ParamDirection::In) {
                // The binding refers to the binder's value, which receives the output.
                stmt.addBind(new Poco::Data::Binding<T>(value, "", DirectionOf(planned.direction)));
            } else if constexpr (kExact<T>) {
                BindExact(stmt, backend, value, planned.what);
            } else {
                AddOwnedValue(stmt, value);
            }
        },
        *planned.value);
}

// The scalar repeated `rows` times, as a list of its own type; a NULL
// becomes a list of NULLs.
PlannedValue Widened(const PlannedValue& scalar, std::size_t rows) {
    PlannedValue list = scalar;
    list.isVector = true;
    if (scalar.isNull()) {
        list.value = std::make_shared<BindValue>(std::vector<std::string>(rows));
        list.nulls.assign(rows, 1);
        return list;
    }
    list.value = std::visit(
        [&](const auto& value) -> BindValuePtr {
            using T = std::decay_t<decltype(value)>;
            if constexpr (IsList<T>::value || std::is_same_v<T, Placeholder> || std::is_same_v<T, OwnedHostObject> ||
                          std::is_same_v<T, Poco::Dynamic::Var>) {
                BinderError("can't convert placeholder");
            } else {
                return std::make_shared<BindValue>(std::vector<T>(rows, value));
            }
        },
        *scalar.value);
    return list;
}

void BindVector(Poco::Data::Statement& stmt, Backend backend, const PlannedValue& planned, bool bulk) {
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (IsList<T>::value) {
                BindList(stmt, backend, value, planned.nulls, bulk, planned.what);
            } else {
                BinderError("can't convert placeholder");
            }
        },
        *planned.value);
}

bool HasNull(const PlannedValue& planned) {
    for (char n : planned.nulls)
        if (n != 0) return true;
    return planned.isNull();
}

}  // namespace

std::size_t PlannedValue::rows() const {
    return std::visit(
        [](const auto& v) -> std::size_t {
            if constexpr (IsList<std::decay_t<decltype(v)>>::value) {
                return v.size();
            } else {
                return 1;
            }
        },
        *value);
}

bool PlannedValue::isNull() const {
    const auto* dynamic = std::get_if<Poco::Dynamic::Var>(value.get());
    return !isVector && dynamic != nullptr && dynamic->isEmpty();
}

PlannedValue NullValue(std::string what) {
    PlannedValue planned;
    planned.what = std::move(what);
    planned.value = std::make_shared<BindValue>(Poco::Dynamic::Var());
    return planned;
}

void BindPlan::attach(Poco::Data::Statement& stmt, const Connector& connector) {
    // An empty list binds nothing; the marker count check then names it.
    const PlannedValue* first = nullptr;
    bool anyNull = false;
    for (const PlannedValue& planned : values_) {
        if (planned.isVector && planned.direction != ParamDirection::In)
            BinderError(fmt::format("{}: a list cannot be an out or io parameter; bind one value per marker",
                                    planned.what));
        if (planned.isVector && planned.rows() == 0) continue;
        anyNull = anyNull || HasNull(planned);
        if (!planned.isVector) continue;
        if (first == nullptr) {
            first = &planned;
        } else if (planned.rows() != first->rows()) {
            BinderError(fmt::format(
                "{} holds {} values but {} holds {}: every list bound to one statement must hold one value per "
                "row; give them the same length",
                first->what, first->rows(), planned.what, planned.rows()));
        }
    }
    const std::size_t rows = first != nullptr ? first->rows() : 0;
    const bool bulk = first != nullptr && connector.can.bulk_binding && !anyNull;
    for (PlannedValue& planned : values_) {
        if (planned.isVector) {
            if (planned.rows() > 0) BindVector(stmt, connector.backend, planned, bulk);
        } else if (first != nullptr) {
            if (planned.direction != ParamDirection::In)
                BinderError(fmt::format("{}: an out or io parameter cannot be bound beside lists ({} holds {} "
                                        "values); run the statement once per row instead",
                                        planned.what, first->what, rows));
            BindVector(stmt, connector.backend, Widened(planned, rows), bulk);
        } else {
            BindScalar(stmt, connector.backend, planned);
        }
    }
}

void BindPlan::writeBack(ZContext* ctx) const {
    for (const PlannedValue& planned : values_) {
        if (planned.direction == ParamDirection::In) continue;
        TObject* target = VariableOf(ctx, planned.writeBack);
        if (target != nullptr) BinderValueToHost(ctx, target, *planned.value);
    }
}

}  // namespace dbi
