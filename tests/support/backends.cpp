#include "backends.h"

#include <cstdlib>
#include <filesystem>
#include <map>

#include <unistd.h>

namespace dbi::test {
namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

bool ServersRequired() { return env("DBI_TEST_REQUIRE_SERVERS") == "1"; }

std::string TempSqliteUrl(const std::string& stem) {
    auto dir = std::filesystem::temp_directory_path() / ("dbi_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto file = dir / (stem + ".db");
    std::filesystem::remove(file);
    return "sqlite:" + file.string();
}

BackendInfo Backend(const std::string& name) {
    BackendInfo b;
    b.name = name;
    if (name == "sqlite") {
        b.label = "sqlite";
        b.envVar = "(temporary file)";
        b.url = TempSqliteUrl("backend");
        b.dialect = "sqlite";
        b.connector = "sqlite";
    } else if (name == "postgresql") {
        b.label = "postgresql";
        b.envVar = "DBI_TEST_PG_URL";
        b.dialect = "postgresql";
        b.connector = "postgresql";
    } else if (name == "mysql") {
        b.label = "mysql";
        b.envVar = "DBI_TEST_MYSQL_URL";
        b.dialect = "mysql";
        b.connector = "MySQL";
    } else if (name == "odbc_postgresql") {
        b.label = "odbc";
        b.envVar = "DBI_TEST_ODBC_PG_URL";
        b.dialect = "postgresql";
        b.connector = "ODBC";
    } else if (name == "odbc_mysql") {
        b.label = "odbc";
        b.envVar = "DBI_TEST_ODBC_MYSQL_URL";
        b.dialect = "mysql";
        b.connector = "ODBC";
    } else if (name == "odbc_sqlite") {
        b.label = "odbc";
        b.envVar = "DBI_TEST_ODBC_SQLITE_URL";
        b.dialect = "sqlite";
        b.connector = "ODBC";
    }
    if (b.url.empty() && !b.envVar.empty() && b.envVar[0] != '(') b.url = env(b.envVar.c_str());
    b.quirks.dollarMarkers = b.connector == "postgresql";
    b.quirks.autocommitSwitchable = name != "sqlite";
    b.quirks.connectionTimeoutKept = !b.isOdbc();
    b.quirks.numericsKeptAsReal = b.dialect == "sqlite";
    return b;
}

const BackendInfo& CurrentBackend() {
    static const BackendInfo info = [] {
        std::string name = env("DBI_TEST_BACKEND");
        return Backend(name.empty() ? "sqlite" : name);
    }();
    return info;
}

void BackendTest::SetUp() { DBI_REQUIRE_BACKEND(CurrentBackend()); }

}  // namespace dbi::test
