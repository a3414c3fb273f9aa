// Filled binder values back into host values (output parameters, typed
// targets): every scalar, and every element of a vector, goes through the
// one delivery of result/host_value.h.
#include <type_traits>
#include <vector>

#include "result/host_value.h"
#include "result/output_targets.h"

namespace dbi {
namespace {

template <class T>
void ScalarToHost(ZContext* ctx, TObject* dest, const T& v, const HostValueRules& rules) {
    if constexpr (std::is_same_v<T, OwnedHostObject>) {
        if (v.object != nullptr) Zorn_CopyObject(ctx, dest, v.object);
    } else if constexpr (!std::is_same_v<T, Placeholder>) {
        ValueToHost(ctx, dest, v, rules);
    }
    // A Placeholder is where a value will come from, not a value: nothing.
}

template <class T>
void VectorToHost(ZContext* ctx, TObject* dest, const std::vector<T>& values, const HostValueRules& rules) {
    Zorn_FreeObjectContent(dest);
    ZTable* table = Zorn_ForceTable(ctx, dest, static_cast<int32_t>(values.size()))->v.t;
    int32_t key = 0;
    for (const T& v : values) ScalarToHost(ctx, Zorn_HashSetInt(ctx, table, key++), v, rules);
}

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

}  // namespace

void BinderValueToHost(ZContext* ctx, TObject* dest, const BindValue& value, const HostValueRules& rules) {
    if (dest == nullptr) return;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (IsVector<T>::value)
                VectorToHost(ctx, dest, v, rules);
            else
                ScalarToHost(ctx, dest, v, rules);
        },
        value);
}

}  // namespace dbi
