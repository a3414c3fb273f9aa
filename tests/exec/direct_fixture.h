// dbi_exec_direct through the test host: a session of the current backend,
// and the calls and readers the direct-execution tests share.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zorn.h>

#include "backends.h"
#include "dbi_ini.h"
#include "test_host.h"

namespace dbi::test {

class DirectTest : public HostTest {
protected:
    void SetUp() override;
    const BackendInfo& backend() const { return CurrentBackend(); }
    bool isMysqlDialect() const { return backend().dialect == "mysql"; }

    // dbi_session on a URL or configured name; the handle, or null.
    TObject* open(const std::string& urlOrName);
    TestHost::CallResult direct(const std::string& sql) { return host().call("dbi_exec_direct", {handle_, host().str(sql)}); }
    // A statement that must succeed.
    TestHost::CallResult run(const std::string& sql);
    // Element r of a successful result's row array, key `key`.
    static TObject* cell(const TestHost::CallResult& result, int32_t row, const std::string& key);
    static int32_t rows(const TestHost::CallResult& result);
    // "name" quoted for the backend.
    std::string quoted(const std::string& name) const {
        return isMysqlDialect() ? "`" + name + "`" : "\"" + name + "\"";
    }

    TObject* handle_ = nullptr;
};

// What dbi.ini holds from the start of the process to its end.
inline constexpr const char* kDirectIniBase = "[default]\nodbc_sql_encoding=UTF-8\n";

}  // namespace dbi::test
