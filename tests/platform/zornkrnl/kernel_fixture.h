// Shared bits of the kernel tests: a fixture that owns a context and fails a
// test whose values outlive it, and a scoped environment variable.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <zorn.h>

#include "test_host.h"

namespace zornkrnl_test {

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx = Zorn_NewContext(nullptr, nullptr);
        Zorn_GetStats(&baseline);
    }
    void TearDown() override {
        Zorn_FreeContext(ctx);
        ZornStats now{};
        Zorn_GetStats(&now);
        const std::string growth = dbi::test::StatsGrowth(baseline, now);
        if (!growth.empty()) ADD_FAILURE() << "kernel values leaked: " << growth;
    }
    static ZornStats Stats() {
        ZornStats s{};
        Zorn_GetStats(&s);
        return s;
    }

    ZContext* ctx = nullptr;
    ZornStats baseline{};
};

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline const uint16_t* U16(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

}  // namespace zornkrnl_test
