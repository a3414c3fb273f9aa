/*
 * Turns the planned values of one statement into data-layer bindings and later returns what out
 * and io parameters delivered. attach first walks every value to refuse NULs in text, lists used
 * as out or io parameters, and lists of unequal length, and gathers what decides the binding mode.
 * It then binds each value in order: lists as one bulk array or row by row, lone scalars beside
 * lists widened to the lists' length, out and io parameters through the connector, and other
 * scalars directly. The out and io parameters are kept in outputs_ so that outputValues and
 * writeBack can read them back after execution.
 */
#include "bind/bind_plan.h"

#include <algorithm>
#include <type_traits>

#include <Poco/Data/DataException.h>
#include <Poco/Nullable.h>
#include <fmt/format.h>

#include "bind/binder_error.h"
#include "connector/statement/binary_rows.h"
#include "connector/statement/exact_binding.h"
#include "connector/statement/owned_bindings.h"
#include "result/output_targets.h"

namespace dbi {
namespace {

// Tells the vector alternatives of BindValue from the scalar ones and gives their element type;
// every visitor below uses it to split list kinds from scalars.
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

// `values` lives in `planned`, which the binding shares.
template <class T>
void BindList(Poco::Data::Statement& stmt, const Connector& connector, const std::vector<T>& values, const PlannedValue& planned,
              bool bulk) {
    // nulls is either empty, meaning no element is NULL, or holds one flag per element, read by
    // index alongside values.
    const std::vector<char>& nulls = planned.nulls;
    const std::string& what = planned.what;
    // A blob list holding any empty element takes the binary-rows path before the NULL check,
    // whatever its flags; planned.value is passed so the binding keeps the shared list alive.
    if constexpr (std::is_same_v<T, Blob>) {
        if (AnyEmptyBinary(values)) {
            AddBinaryRows(stmt, connector, planned.value, values, nulls);
            return;
        }
    }
    // With no NULLs the elements bind as they are, and only this path can pass bulk on.
    if (nulls.empty()) {
        if constexpr (kExact<T>) {
            BindExact(stmt, connector, values, what, bulk);
        } else {
            AddListValues(stmt, connector, planned.value, values, bulk);
        }
        return;
    }
    // Each element becomes a Poco::Nullable, empty where its flag is set: values {1, 2, 3} with
    // nulls {0, 1, 0} give {1, NULL, 3}. No bulk flag is passed here, and attach never asks for
    // bulk when any list holds a NULL.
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
        BindExact(stmt, connector, withNulls, what);
    } else {
        // withNulls is local, so it is moved into rows the binding owns.
        AddOwnedRows(stmt, connector, std::move(withNulls));
    }
}

// The column data type code of a scalar binder value; -1 for kinds an
// output parameter cannot have.
int TypeCodeOfValue(const BindValue& value) {
    // The cases follow BindValue's fixed alternative order; any index not listed (a scalar blob,
    // every list, a placeholder, a dynamic value, a host object) gives -1, which attach refuses
    // for out and io parameters.
    switch (value.index()) {
    case 0: return 1;    // Int8
    case 1: return 3;    // Int16
    case 2: return 5;    // Int32
    case 3: return 7;    // Int64
    case 4: return 2;    // UInt8
    case 5: return 4;    // UInt16
    case 6: return 6;    // UInt32
    case 7: return 8;    // UInt64
    case 8: return 9;    // float
    case 9: return 10;   // double
    case 10: return 11;  // string
    case 11: return 12;  // wide string
    case 27: return 15;  // date
    case 29: return 16;  // time
    case 31: return 17;  // date-time
    default: return -1;
    }
}

// The value an io parameter sends in: any scalar is wrapped in a dynamic value, while lists,
// placeholders, host objects and blobs give an empty one.
Poco::Dynamic::Var InputOf(const BindValue& value) {
    return std::visit(
        [](const auto& v) -> Poco::Dynamic::Var {
            using T = std::decay_t<decltype(v)>;
            if constexpr (IsList<T>::value || std::is_same_v<T, Placeholder> || std::is_same_v<T, OwnedHostObject> ||
                          std::is_same_v<T, Blob>) {
                return Poco::Dynamic::Var();
            } else {
                return Poco::Dynamic::Var(v);
            }
        },
        value);
}

// What an output parameter delivered, as the binder value of its type.
BindValue ValueOfType(const Poco::Dynamic::Var& value, int typeCode) {
    // The inverse of TypeCodeOfValue, so both must keep the same codes; Poco's extract throws when
    // the dynamic value does not hold exactly that type, and an unknown code keeps the dynamic
    // value as it came.
    switch (typeCode) {
    case 1: return value.extract<Poco::Int8>();
    case 2: return value.extract<Poco::UInt8>();
    case 3: return value.extract<Poco::Int16>();
    case 4: return value.extract<Poco::UInt16>();
    case 5: return value.extract<Poco::Int32>();
    case 6: return value.extract<Poco::UInt32>();
    case 7: return value.extract<Poco::Int64>();
    case 8: return value.extract<Poco::UInt64>();
    case 9: return value.extract<float>();
    case 10: return value.extract<double>();
    case 11: return value.extract<std::string>();
    case 12: return value.extract<Poco::UTF16String>();
    case 15: return value.extract<Poco::Data::Date>();
    case 16: return value.extract<Poco::Data::Time>();
    case 17: return value.extract<Poco::DateTime>();
    default: return BindValue(std::in_place_type<Poco::Dynamic::Var>, value);
    }
}

// "argument 2 (@u64)": the parameter as the binder's messages name it.
std::string ParameterName(const PlannedValue& planned) {
    // With what "argument 2" and an empty annotation the result is just "argument 2".
    return planned.annotation.empty() ? planned.what : fmt::format("{} ({})", planned.what, planned.annotation);
}

// Binds one in value by its alternative; lists, placeholders and host objects are refused here.
void BindScalar(Poco::Data::Statement& stmt, const Connector& connector, const PlannedValue& planned) {
    std::visit(
        [&](auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (IsList<T>::value || std::is_same_v<T, Placeholder> || std::is_same_v<T, OwnedHostObject>) {
                BinderError("can't convert placeholder");
            } else if constexpr (std::is_same_v<T, Poco::Dynamic::Var>) {
                // Only NULL travels as a dynamic value.
                stmt.addBind(Poco::Data::Keywords::use(Poco::Data::Keywords::null));
            } else if constexpr (kExact<T>) {
                BindExact(stmt, connector, value, planned.what);
            } else if constexpr (std::is_same_v<T, Blob>) {
                // An empty blob goes the way of a list with an empty element: a one-row list of
                // one default Blob, held by a shared pointer the binding takes.
                if (value.size() == 0) {
                    auto one = std::make_shared<const std::vector<Blob>>(1);
                    AddBinaryRows(stmt, connector, one, *one, {});
                } else {
                    AddOwnedValue(stmt, connector, value);
                }
            } else {
                AddOwnedValue(stmt, connector, value);
            }
        },
        *planned.value);
}

// The scalar repeated `rows` times, as a list of its own type; a NULL
// becomes a list of NULLs.
PlannedValue Widened(const PlannedValue& scalar, std::size_t rows) {
    // The copy keeps what, direction, annotation and the rest; only value, isVector and, for a
    // NULL, nulls are replaced.
    PlannedValue list = scalar;
    list.isVector = true;
    // A NULL becomes rows empty strings all flagged: rows 3 gives {"", "", ""} with nulls {1, 1,
    // 1}; the strings only hold the slots.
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
                // An Int32 7 with rows 3 becomes vector<Int32>{7, 7, 7}.
                return std::make_shared<BindValue>(std::vector<T>(rows, value));
            }
        },
        *scalar.value);
    return list;
}

std::size_t ElementBytes(const std::string& text) { return text.size(); }
std::size_t ElementBytes(const Blob& bytes) { return bytes.size(); }
// A wide string counts its code units times the size of one UTF-16 unit, so "ab" takes 4 bytes.
std::size_t ElementBytes(const Poco::UTF16String& text) { return text.size() * sizeof(Poco::UTF16Char); }

// The most bytes one element of a text or binary value takes (a list's
// longest, a scalar's own); 0 for other kinds.
std::size_t LongestElementBytes(const BindValue& value) {
    // A list {"ab", "hello"} gives 5, a scalar "abc" gives 3, and a list of numbers gives 0,
    // adding nothing to attach's byte total.
    return std::visit(
        [](const auto& v) -> std::size_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Blob> ||
                          std::is_same_v<T, Poco::UTF16String>) {
                return ElementBytes(v);
            } else if constexpr (IsList<T>::value) {
                using E = typename IsList<T>::Element;
                std::size_t longest = 0;
                if constexpr (std::is_same_v<E, std::string> || std::is_same_v<E, Blob> ||
                              std::is_same_v<E, Poco::UTF16String>) {
                    for (const E& element : v) longest = std::max(longest, ElementBytes(element));
                }
                return longest;
            } else {
                return 0;
            }
        },
        value);
}

// Lists sent as one array are copied into buffers with a slot as long as
// the longest element for every row; beyond this many bytes in all, the
// statement runs row by row instead, so that one long text among many
// rows cannot ask for gigabytes.
constexpr std::size_t kArrayBytesLimit = std::size_t{64} << 20;

// Accepts only list alternatives; attach calls it for real lists and for scalars already widened.
void BindVector(Poco::Data::Statement& stmt, const Connector& connector, const PlannedValue& planned, bool bulk) {
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (IsList<T>::value) {
                BindList(stmt, connector, value, planned, bulk);
            } else {
                BinderError("can't convert placeholder");
            }
        },
        *planned.value);
}

template <class S>
std::size_t NulAt(const S& text) {
    // The offset of the first zero character, or npos when there is none.
    return text.find(typename S::value_type(0));
}

// A text value holding a NUL is refused where the database would cut the
// text there and silently lose the rest.
void RefuseNulInText(const PlannedValue& planned) {
    auto refuse = [&](const std::string& where, std::size_t at) {
        BinderError(fmt::format("{}: the text holds a NUL character at offset {}, which this database cannot "
                                "store in text (it would keep only what comes before); remove it, or bind the "
                                "bytes as @blob",
                                where, at));
    };
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Poco::UTF16String>) {
                const std::size_t at = NulAt(v);
                if (at != T::npos) refuse(planned.what, at);
            } else if constexpr (std::is_same_v<T, std::vector<std::string>> ||
                                 std::is_same_v<T, std::vector<Poco::UTF16String>>) {
                for (std::size_t row = 0; row < v.size(); ++row) {
                    const std::size_t at = NulAt(v[row]);
                    // The row is given counting from 1, the offset counting from 0 in characters
                    // of the text's own type.
                    if (at != T::value_type::npos) refuse(fmt::format("{} (row {})", planned.what, row + 1), at);
                }
            }
        },
        *planned.value);
}

// An empty binary value, alone or in a list: such rows bind one by one.
bool HasEmptyBinary(const PlannedValue& planned) {
    // get_if returns null for every other kind, so those fall through to false.
    if (const auto* list = std::get_if<std::vector<Blob>>(planned.value.get())) return AnyEmptyBinary(*list);
    if (const auto* one = std::get_if<Blob>(planned.value.get())) return one->size() == 0;
    return false;
}

// True for a list with any flagged element or for a scalar NULL.
bool HasNull(const PlannedValue& planned) {
    for (char n : planned.nulls)
        if (n != 0) return true;
    return planned.isNull();
}

}  // namespace

// Scalars count as one row.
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

// Only a scalar can be NULL: a widened NULL has isVector set and carries its NULLs in nulls
// instead.
bool PlannedValue::isNull() const {
    const auto* dynamic = std::get_if<Poco::Dynamic::Var>(value.get());
    return !isVector && dynamic != nullptr && dynamic->isEmpty();
}

// A scalar with an empty dynamic value, the form isNull recognises.
PlannedValue NullValue(std::string what) {
    PlannedValue planned;
    planned.what = std::move(what);
    planned.value = std::make_shared<BindValue>(Poco::Dynamic::Var());
    return planned;
}

// Two passes over values_: the first checks and gathers flags without binding anything, the second
// binds, so a refused statement has no partial bindings.
void BindPlan::attach(Poco::Data::Statement& stmt, const Connector& connector) {
    // An empty list binds nothing; the marker count check then names it.
    const PlannedValue* first = nullptr;
    bool anyNull = false;
    bool anyBinaryList = false;
    bool anyEmptyBinary = false;
    for (const PlannedValue& planned : values_) {
        anyEmptyBinary = anyEmptyBinary || HasEmptyBinary(planned);
        // Runs only for connectors that cannot keep a NUL in text, and before the empty-list skip,
        // so even an empty list is checked.
        if (!connector.can.nul_in_text) RefuseNulInText(planned);
        if (planned.isVector && planned.direction != ParamDirection::In)
            BinderError(fmt::format("{}: a list cannot be an out or io parameter; bind one value per marker",
                                    planned.what));
        // Empty lists take no part in the NULL, length and first-list checks, and the second pass
        // binds nothing for them.
        if (planned.isVector && planned.rows() == 0) continue;
        anyNull = anyNull || HasNull(planned);
        if (!planned.isVector) continue;
        anyBinaryList = anyBinaryList || std::holds_alternative<std::vector<Blob>>(*planned.value);
        // The first non-empty list sets the row count; a later list of another length, such as 3
        // beside 4, is refused naming both.
        if (first == nullptr) {
            first = &planned;
        } else if (planned.rows() != first->rows()) {
            BinderError(fmt::format(
                "{} holds {} values but {} holds {}: every list bound to one statement must hold one value per "
                "row; give them the same length",
                first->what, first->rows(), planned.what, planned.rows()));
        }
    }
    // Zero when no non-empty list was seen, so scalars then add nothing to arrayBytes.
    const std::size_t rows = first != nullptr ? first->rows() : 0;
    std::size_t arrayBytes = 0;
    // Scalars count too, since they will be widened to rows: 1000 rows with a longest text of
    // 100000 bytes give 100000000 bytes, above the 67108864-byte limit, so the lists go row by
    // row.
    for (const PlannedValue& planned : values_) arrayBytes += rows * LongestElementBytes(*planned.value);
    // Bulk needs at least one list, a connector that binds in bulk, no NULL, no empty blob, binary
    // lists only where the connector allows them, and the byte total within the limit.
    const bool bulk = first != nullptr && connector.can.bulk_binding && !anyNull && !anyEmptyBinary &&
                      (connector.can.bulk_binary || !anyBinaryList) && arrayBytes <= kArrayBytesLimit;
    for (PlannedValue& planned : values_) {
        if (planned.isVector) {
            if (planned.rows() > 0) BindVector(stmt, connector, planned, bulk);
        } else if (first != nullptr) {
            if (planned.direction != ParamDirection::In)
                BinderError(fmt::format("{}: an out or io parameter cannot be bound beside lists ({} holds {} "
                                        "values); run the statement once per row instead",
                                        planned.what, first->what, rows));
            // The widened copy is a temporary; BindList hands its shared value pointer to the
            // binding.
            BindVector(stmt, connector, Widened(planned, rows), bulk);
        } else if (planned.direction != ParamDirection::In) {
            // Reached only when the statement has no lists, so each out or io parameter binds one
            // value.
            const int typeCode = TypeCodeOfValue(*planned.value);
            if (typeCode < 0)
                BinderError(fmt::format("{} ({}): a binary value cannot be an out or io parameter; pass text, a "
                                        "number or a date",
                                        planned.what, planned.annotation));
            // Only io parameters send a value in: InputOf of the planned value, or NULL when
            // nullInput is set; the type code, the variable and the message name are kept for
            // writeBack.
            outputs_.push_back(Output{BindOutputParameter(stmt, connector, typeCode,
                                                          planned.direction == ParamDirection::Io,
                                                          planned.nullInput ? Poco::Dynamic::Var()
                                                                            : InputOf(*planned.value),
                                                          planned.what),
                                      typeCode, planned.writeBack, ParameterName(planned)});
        } else {
            BindScalar(stmt, connector, planned);
        }
    }
}

std::vector<Poco::Dynamic::Var> BindPlan::outputValues() const {
    std::vector<Poco::Dynamic::Var> values;
    // One entry per out or io parameter, in the order attach bound them.
    for (const Output& output : outputs_) values.push_back(output.parameter->value());
    return values;
}

// Reads all values first, then pairs them with outputs_ by index.
void BindPlan::writeBack(ZContext* ctx) const {
    const std::vector<Poco::Dynamic::Var> values = outputValues();
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        TObject* target = VariableOf(ctx, outputs_[i].variable);
        // A variable the host no longer has is skipped, leaving the other outputs to be written.
        if (target == nullptr) continue;
        // An empty value from the parameter is NULL and makes the variable nil; any other value is
        // converted by the type code recorded in attach.
        if (values[i].isEmpty()) {
            Zorn_SetNil(ctx, target);
        } else {
            BinderValueToHost(ctx, target, ValueOfType(values[i], outputs_[i].typeCode),
                              HostValueRules::Parameter(outputs_[i].name));
        }
    }
}

}  // namespace dbi
