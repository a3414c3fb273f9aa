// Which database a backend test runs against, and the rule for a missing one.
//
// scripts/test-services exports the connection URLs; `make test` also sets
// DBI_TEST_REQUIRE_SERVERS=1, and then a backend without its server fails the
// test.  Run alone without servers, such a test is skipped with a message
// naming what is missing.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace dbi::test {

// What a backend does differently, named once here so that shared
// scenarios ask for a behaviour instead of comparing backend names.
struct BackendQuirks {
    bool dollarMarkers = false;           // positional markers are $1, $2 (PostgreSQL's connector)
    bool autocommitSwitchable = true;     // SQLite's connector refuses to switch autoCommit
    bool connectionTimeoutKept = true;    // ODBC drivers answer the connection timeout as they please
    bool numericsKeptAsReal = false;      // SQLite (also through ODBC) stores wide NUMERICs as REAL
};

struct BackendInfo {
    std::string name;       // sqlite, postgresql, mysql, odbc_postgresql, odbc_mysql, odbc_sqlite
    std::string label;      // sqlite, postgresql, mysql, odbc
    std::string url;        // connection URL for dbi_session; empty when not configured
    std::string envVar;     // where the URL comes from (for messages)
    std::string dialect;    // what the session library derives: sqlite, postgresql, mysql
    std::string connector;  // POCO connector name: sqlite, postgresql, MySQL, ODBC
    BackendQuirks quirks;
    bool isOdbc() const { return connector == "ODBC"; }
    bool isSqlite() const { return name == "sqlite"; }
    bool serverNeeded() const { return name != "sqlite"; }
};

// The backend named by DBI_TEST_BACKEND (sqlite when unset).
const BackendInfo& CurrentBackend();
// Info for a named backend, regardless of DBI_TEST_BACKEND.
BackendInfo Backend(const std::string& name);
// true under `make test`: a missing server is a failure.
bool ServersRequired();
// A fresh SQLite database file under the test's temporary directory.
std::string TempSqliteUrl(const std::string& stem);

// Fixture for backend tests: skips or fails when the backend is not configured.
class BackendTest : public ::testing::Test {
protected:
    void SetUp() override;
    const BackendInfo& backend() const { return CurrentBackend(); }
};

}  // namespace dbi::test

// For tests that are not BackendTest fixtures.
#define DBI_REQUIRE_BACKEND(info)                                                              \
    do {                                                                                       \
        if ((info).url.empty()) {                                                              \
            if (::dbi::test::ServersRequired())                                                \
                FAIL() << "backend " << (info).name << ": " << (info).envVar                   \
                       << " is not set - its server is missing (scripts/test-services start)"; \
            GTEST_SKIP() << "backend " << (info).name << " not configured: set " << (info).envVar \
                         << " or run scripts/test-services start";                             \
        }                                                                                      \
    } while (0)
