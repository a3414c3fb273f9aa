// Shared pieces of the session tests: dbi.ini beside the running test
// executable, standard-output capture, and a fixture that opens and closes
// sessions through the test host on the current backend.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <zorn.h>

#include "backends.h"
#include "dbi_ini.h"
#include "test_host.h"

namespace dbi::test {

// Everything written to standard output (file descriptor 1) while alive.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    // Stops capturing and returns what was written.
    std::string Finish();

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

// The current backend's URL with its password replaced by `wrong`; empty for
// backends without a password.
std::string WithWrongPassword(const BackendInfo& backend, const std::string& wrong);
// The password in the backend's URL, empty when there is none.
std::string PasswordOf(const BackendInfo& backend);

// A HostTest on the current backend.
class SessionTest : public HostTest {
protected:
    void SetUp() override;
    const BackendInfo& backend() const { return CurrentBackend(); }

    TestHost::CallResult session(const std::string& nameOrUrl);
    // dbi_session that must succeed; returns the handle (owned by the host).
    TObject* open(const std::string& nameOrUrl);
    TObject* open() { return open(backend().url); }
    // dbi_close's result: 1 when an entry was erased, 0 when none was.
    int32_t close(TObject* handle);
    // The registry name a handle carries (any unlisted member reads it).
    std::string nameOf(TObject* handle);
    // The number in a "dbsession$N" name.
    static int32_t NumberOf(const std::string& name);
};

}  // namespace dbi::test
