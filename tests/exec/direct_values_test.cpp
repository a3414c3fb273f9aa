// Values a driver or server hands over that the host cannot hold, or that
// the driver has already got wrong: dbi_exec_direct refuses them by column
// name, and reads the ones around them exactly.
#include <string>
#include <vector>

#include "../result/exact_values.h"
#include "../result/host_values.h"
#include "direct_fixture.h"

namespace dbi::test {
namespace {

struct Refused {
    std::string select;  // one column named v
    std::string shows;   // a part of the message besides "column v"
};

std::vector<Refused> RefusedValues(const std::string& backend) {
    if (backend == "mysql" || backend == "odbc_mysql")  // year 0 is no host date
        return {
            {"SELECT CAST('0000-01-01' AS DATE) AS v", "0000-01-01"},
            {"SELECT CAST('0000-03-01 10:11:12' AS DATETIME) AS v", "0000-03-01"},
        };
    if (backend == "odbc_postgresql")  // psqlODBC's dates for what it cannot read
        return {
            {"SELECT 'infinity'::date AS v", "0000-00-00"},
            {"SELECT '-infinity'::date AS v", "0000-00-00"},
            {"SELECT '10000-01-02'::date AS v", "1000-00-00"},
            {"SELECT 'infinity'::timestamp AS v", "infinity"},
            {"SELECT '-infinity'::timestamp AS v", "BC"},
            {"SELECT '0044-03-15 10:00:00 BC'::timestamp AS v", "BC"},
            {"SELECT '12345-01-02 03:04:05'::timestamp AS v", "0000-00-00"},
        };
    if (backend == "odbc_sqlite")  // the driver's NULL for an unreadable text, and its 15-digit doubles
        return {
            {"SELECT d AS v FROM dbi_direct_values WHERE k = 'soon'", "soon"},
            {"SELECT r AS v FROM dbi_direct_values WHERE k = 'abc'", "abc"},
            {"SELECT r AS v FROM dbi_direct_values WHERE k = 'sum'", "15 significant digits"},
            {"SELECT 1.5 AS v", "15 significant digits"},
        };
    return {};
}

using DirectValues = DirectTest;

TEST_F(DirectValues, WhatTheHostCannotHoldIsRefusedByColumn) {
    const std::vector<Refused> cases = RefusedValues(backend().name);
    if (cases.empty()) GTEST_SKIP() << "no such values on " << backend().name;
    if (backend().name == "odbc_sqlite") {
        run("DROP TABLE IF EXISTS dbi_direct_values");
        run("CREATE TABLE dbi_direct_values (k TEXT, d DATE, r REAL)");
        run("INSERT INTO dbi_direct_values VALUES ('soon', 'soon', NULL), ('abc', NULL, 'abc'), "
            "('sum', NULL, 0.1 + 0.2)");
    }
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.select);
        auto result = direct(c.select);
        EXPECT_EQ(result.status(), 1) << TestHost::Describe(result.payload());
        EXPECT_NE(result.message().find("column v"), std::string::npos) << result.message();
        EXPECT_NE(result.message().find(c.shows), std::string::npos) << result.message();
    }
    if (backend().name == "odbc_sqlite") run("DROP TABLE dbi_direct_values");
}

// The values record sets read alike (result/record_set_values_test.cpp).
TEST_F(DirectValues, ValuesAreReadExactlyOrRefusedByColumn) {
    const ExactValues values = ExactValuesOf(backend().name);
    if (values.read.empty()) GTEST_SKIP() << "no such values on " << backend().name;
    run("DROP TABLE IF EXISTS dbi_exact");
    for (const std::string& sql : values.setup) run(sql);
    for (const Read& r : values.read) {
        SCOPED_TRACE(r.select);
        auto result = direct(r.select);
        ASSERT_EQ(result.status(), 0) << result.message();
        EXPECT_TRUE(Matches(cell(result, 0, "v"), r.value));
    }
    for (const Unheld& r : values.refused) {
        SCOPED_TRACE(r.select);
        auto result = direct(r.select);
        EXPECT_EQ(result.status(), 1) << TestHost::Describe(result.payload());
        EXPECT_NE(result.message().find("column v: "), std::string::npos) << result.message();
        EXPECT_NE(result.message().find(r.shows), std::string::npos) << result.message();
        EXPECT_NE(result.message().find("select it as text"), std::string::npos) << result.message();
    }
    run("DROP TABLE IF EXISTS dbi_exact");
}

// The edges of the host's dates, and NULLs, still read as they are.
TEST_F(DirectValues, TheHostsFirstAndLastDatesAndNullsReadExactly) {
    // SQLite types values, not expressions.
    if (backend().dialect == "sqlite") GTEST_SKIP() << "not for SQLite";
    const bool pg = backend().dialect == "postgresql";
    const std::string date = pg ? "::date" : "";
    const std::string stamp = pg ? "::timestamp" : "";
    const std::string sql = backend().dialect == "mysql"
        ? "SELECT CAST('0001-01-01' AS DATE) AS a, CAST('9999-12-31 23:59:58' AS DATETIME) AS b, "
          "CAST(NULL AS DATE) AS c"
        : "SELECT '0001-01-01'" + date + " AS a, '9999-12-31 23:59:58'" + stamp + " AS b, CAST(NULL AS DATE) AS c";
    auto result = direct(sql);
    ASSERT_EQ(result.status(), 0) << result.message();
    EXPECT_TRUE(Matches(cell(result, 0, "a"), Expect::real(-693593)));
    EXPECT_TRUE(Matches(cell(result, 0, "b"), Expect::real(Zr_EncodeDateTime(9999, 12, 31, 23, 59, 58, 0))));
    EXPECT_TRUE(Matches(cell(result, 0, "c"), Expect::real(0)));
}

// MariaDB's driver ends wide text at its first NUL; the text arrives whole.
TEST_F(DirectValues, TextKeepsItsNulCharacters) {
    if (backend().dialect != "mysql") GTEST_SKIP() << "MySQL and MariaDB only";
    auto result = direct("SELECT 'a\\0b' AS v, 'x\\0' AS w");
    ASSERT_EQ(result.status(), 0) << result.message();
    EXPECT_TRUE(Matches(cell(result, 0, "v"), Expect::text(std::string("a\0b", 3)))) << Show(cell(result, 0, "v"));
    EXPECT_TRUE(Matches(cell(result, 0, "w"), Expect::text(std::string("x\0", 2)))) << Show(cell(result, 0, "w"));
}

}  // namespace
}  // namespace dbi::test
