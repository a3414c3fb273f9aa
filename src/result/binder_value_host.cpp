// Filled binder values back into host values (output targets and output
// parameters).  The host knows 32- and 64-bit signed integers only, so an
// unsigned value that does not fit the kind of its width goes one kind up
// rather than wrapping to a negative number.
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "result/date_time.h"
#include "result/output_targets.h"

namespace dbi {
namespace {

void SetUnsigned(ZContext* ctx, TObject* dest, uint64_t v) {
    if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        Zorn_SetInt(ctx, dest, static_cast<int32_t>(v));
    else if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        Zorn_SetInt64(ctx, dest, static_cast<int64_t>(v));
    else
        Zorn_SetReal(ctx, dest, static_cast<double>(v));
}

void SetSigned(ZContext* ctx, TObject* dest, int64_t v) {
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        Zorn_SetInt(ctx, dest, static_cast<int32_t>(v));
    else
        Zorn_SetInt64(ctx, dest, v);
}

template <class T>
void ScalarToHost(ZContext* ctx, TObject* dest, const T& v) {
    if constexpr (std::is_same_v<T, Poco::Int64>) {
        Zorn_SetInt64(ctx, dest, v);
    } else if constexpr (std::is_same_v<T, Poco::UInt64>) {
        // 64-bit values stay 64-bit integers while they fit, reals beyond.
        if (v <= static_cast<Poco::UInt64>(std::numeric_limits<int64_t>::max()))
            Zorn_SetInt64(ctx, dest, static_cast<int64_t>(v));
        else
            Zorn_SetReal(ctx, dest, static_cast<double>(v));
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        SetUnsigned(ctx, dest, v);
    } else if constexpr (std::is_integral_v<T>) {
        Zorn_SetInt(ctx, dest, v);
    } else if constexpr (std::is_floating_point_v<T>) {
        Zorn_SetReal(ctx, dest, v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        Zorn_SetString(ctx, dest, v.c_str());
    } else if constexpr (std::is_same_v<T, Poco::UTF16String>) {
        Zorn_SetWString(ctx, dest, reinterpret_cast<const uint16_t*>(v.c_str()));
    } else if constexpr (std::is_same_v<T, Blob>) {
        Zorn_SetBin(ctx, dest, v.rawContent(), static_cast<int32_t>(v.size()));
    } else if constexpr (std::is_same_v<T, Poco::Data::Date>) {
        Zorn_SetReal(ctx, dest, BinderDateToHost(v));
    } else if constexpr (std::is_same_v<T, Poco::Data::Time>) {
        const std::string text = BinderTimeToHost(v);
        Zorn_SetString(ctx, dest, text.c_str());
    } else if constexpr (std::is_same_v<T, Poco::DateTime>) {
        Zorn_SetReal(ctx, dest, BinderDateTimeToHost(v));
    } else if constexpr (std::is_same_v<T, Poco::Dynamic::Var>) {
        DynamicValueToHost(ctx, v, dest);
    } else if constexpr (std::is_same_v<T, OwnedHostObject>) {
        if (v.object != nullptr) Zorn_CopyObject(ctx, dest, v.object);
    }
    // A Placeholder is where a value will come from, not a value: nothing.
}

template <class T>
void VectorToHost(ZContext* ctx, TObject* dest, const std::vector<T>& values) {
    Zorn_FreeObjectContent(dest);
    ZTable* table = Zorn_ForceTable(ctx, dest, static_cast<int32_t>(values.size()))->v.t;
    int32_t key = 0;
    for (const T& v : values) {
        TObject* element = Zorn_HashSetInt(ctx, table, key++);
        if constexpr (std::is_same_v<T, std::string>)
            Zorn_SetStringEx(ctx, element, v.data(), static_cast<int32_t>(v.size()));  // NUL bytes kept
        else
            ScalarToHost(ctx, element, v);
    }
}

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

}  // namespace

void BinderValueToHost(ZContext* ctx, TObject* dest, const BindValue& value) {
    if (dest == nullptr) return;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (IsVector<T>::value)
                VectorToHost(ctx, dest, v);
            else
                ScalarToHost(ctx, dest, v);
        },
        value);
}

void DynamicValueToHost(ZContext* ctx, const Poco::Dynamic::Var& value, TObject* dest) {
    if (dest == nullptr) return;
    if (value.isEmpty()) {
        Zorn_FreeObjectContent(dest);  // NULL
    } else if (value.isBoolean()) {
        Zorn_SetInt(ctx, dest, value.convert<bool>() ? 1 : 0);
    } else if (value.isInteger()) {
        if (value.isSigned())
            SetSigned(ctx, dest, value.convert<Poco::Int64>());
        else
            SetUnsigned(ctx, dest, value.convert<Poco::UInt64>());
    } else if (value.isString()) {
        const std::string text = value.convert<std::string>();
        Zorn_SetStringEx(ctx, dest, text.data(), static_cast<int32_t>(text.size()));
    } else if (value.isNumeric()) {
        Zorn_SetReal(ctx, dest, value.convert<double>());
    } else if (value.type() == typeid(Poco::Data::Date)) {
        const auto& d = value.extract<Poco::Data::Date>();
        Zorn_SetReal(ctx, dest, Zr_EncodeDate(d.year(), d.month(), d.day()));
    } else if (value.isDateTime()) {
        const Poco::DateTime dt = value.convert<Poco::DateTime>();
        Zorn_SetReal(ctx, dest, Zr_EncodeDateTime(dt.year(), dt.month(), dt.day(), dt.hour(), dt.minute(),
                                                  dt.second(), dt.millisecond()));
    }
    // Any other kind leaves the destination as it was.
}

}  // namespace dbi
