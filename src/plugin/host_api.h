// The plug-in's thin layer over the raw host contract (zorn.h): argument
// checks and small accessors that every script function uses, so that the
// functions themselves read like their algorithms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <zorn.h>

namespace dbi {

// The arguments of one script call.
class Args {
public:
    Args(TObject* argv, int32_t count) : argv_(argv), count_(count < 0 ? 0 : count) {}

    int32_t count() const { return count_; }
    bool has(int32_t i) const { return i >= 0 && i < count_; }
    TObject* at(int32_t i) const { return has(i) ? &argv_[i] : nullptr; }
    TObject* data() const { return argv_; }

    // Type tests on argument i; false when the argument is missing.
    bool is_string(int32_t i) const { return has(i) && Zorn_StringCheckAll(&argv_[i]); }
    bool is_number(int32_t i) const { return has(i) && Zorn_NumberCheck(&argv_[i]); }
    bool is_handle(int32_t i) const { return has(i) && Zorn_AnyCheck(&argv_[i]); }
    bool is_table(int32_t i) const { return has(i) && argv_[i].type == ZT_TABLE; }
    // A missing optional argument passes; a present one must be a number.
    bool optional_number(int32_t i) const { return !has(i) || Zorn_NumberCheck(&argv_[i]); }

    int32_t int_or(int32_t i, int32_t fallback) const { return has(i) ? Zorn_AsInt(&argv_[i]) : fallback; }

private:
    TObject* argv_;
    int32_t count_;
};

inline bool IsNil(const TObject* v) { return v == nullptr || v->type == ZT_NIL || v == Zorn_GetGlobalNilObj(); }

}  // namespace dbi
