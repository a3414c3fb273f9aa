/*
 * Works out, for each planned value in marker order, the column data type it is declared with. An
 * annotation's type code is used when it lies inside the enum's known range; otherwise the type
 * comes from the C++ kind the value holds. BindPlan::parameterTypes walks values_ and calls TypeOf
 * on each entry, and TypeOf visits the value's variant with TypeOfKind, which picks the type at
 * compile time for each alternative. A 64-bit integer that fits 32 bits is reported as 32-bit, and
 * a list is 64-bit as soon as one element does not fit.
 */
#include <limits>
#include <type_traits>

#include "bind/bind_plan.h"

namespace dbi {
namespace {

using Type = Poco::Data::MetaColumn::ColumnDataType;

// Inclusive Int32 range: -2147483648 and 2147483647 fit, 2147483648 does not.
bool FitsInt32(Poco::Int64 value) {
    return value >= std::numeric_limits<Poco::Int32>::min() && value <= std::numeric_limits<Poco::Int32>::max();
}

// The type of a value (or of every element of a list) that no annotation
// typed: its kind, with a 64-bit integer declared as 32 bits when it fits
// there, the way an integer constant in the SQL text is typed.
template <class T>
Type TypeOfKind(const T& value) {
    if constexpr (std::is_same_v<T, Poco::Int64>) {
        return FitsInt32(value) ? Type::FDT_INT32 : Type::FDT_INT64;
    } else if constexpr (std::is_same_v<T, std::vector<Poco::Int64>>) {
        // One element outside the range makes the whole list 64-bit, e.g. {1, 3000000000} gives
        // FDT_INT64. An empty list never enters the loop and is FDT_INT32.
        for (Poco::Int64 element : value)
            if (!FitsInt32(element)) return Type::FDT_INT64;
        return Type::FDT_INT32;
    } else if constexpr (std::is_same_v<T, Poco::Int8> || std::is_same_v<T, std::vector<Poco::Int8>>) {
        return Type::FDT_INT8;
    } else if constexpr (std::is_same_v<T, Poco::Int16> || std::is_same_v<T, std::vector<Poco::Int16>>) {
        return Type::FDT_INT16;
    } else if constexpr (std::is_same_v<T, Poco::Int32> || std::is_same_v<T, std::vector<Poco::Int32>>) {
        return Type::FDT_INT32;
    } else if constexpr (std::is_same_v<T, Poco::UInt8> || std::is_same_v<T, std::vector<Poco::UInt8>>) {
        return Type::FDT_UINT8;
    } else if constexpr (std::is_same_v<T, Poco::UInt16> || std::is_same_v<T, std::vector<Poco::UInt16>>) {
        return Type::FDT_UINT16;
    } else if constexpr (std::is_same_v<T, Poco::UInt32> || std::is_same_v<T, std::vector<Poco::UInt32>>) {
        return Type::FDT_UINT32;
    } else if constexpr (std::is_same_v<T, Poco::UInt64> || std::is_same_v<T, std::vector<Poco::UInt64>>) {
        return Type::FDT_UINT64;
    } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, std::vector<float>>) {
        return Type::FDT_FLOAT;
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::vector<double>>) {
        return Type::FDT_DOUBLE;
    } else if constexpr (std::is_same_v<T, Blob> || std::is_same_v<T, std::vector<Blob>>) {
        return Type::FDT_BLOB;
    } else if constexpr (std::is_same_v<T, Poco::Data::Date> || std::is_same_v<T, std::vector<Poco::Data::Date>>) {
        return Type::FDT_DATE;
    } else if constexpr (std::is_same_v<T, Poco::Data::Time> || std::is_same_v<T, std::vector<Poco::Data::Time>>) {
        return Type::FDT_TIME;
    } else if constexpr (std::is_same_v<T, Poco::DateTime> || std::is_same_v<T, std::vector<Poco::DateTime>>) {
        return Type::FDT_TIMESTAMP;
    } else {
        // Texts are left to the database, as are NULLs, placeholders and
        // host objects.
        return Type::FDT_UNKNOWN;
    }
}

Type TypeOf(const PlannedValue& planned) {
    // A code that is negative, or at or past FDT_UNKNOWN, is ignored, and the type falls back to
    // the value's kind.
    if (planned.typeCode && *planned.typeCode >= 0 && *planned.typeCode < Type::FDT_UNKNOWN)
        return static_cast<Type>(*planned.typeCode);
    // An entry with no value cannot be typed from its kind.
    if (planned.value == nullptr) return Type::FDT_UNKNOWN;
    return std::visit([](const auto& value) { return TypeOfKind(value); }, *planned.value);
}

}  // namespace

ParameterTypes BindPlan::parameterTypes() const {
    ParameterTypes types;
    // One entry per planned value, in the same order as values_.
    types.reserve(values_.size());
    for (const PlannedValue& planned : values_) types.push_back(TypeOf(planned));
    return types;
}

}  // namespace dbi
