// Values of record sets that the host cannot hold, or that a driver has
// already got wrong by the time the record set holds them: refused by
// column name, while the columns around them read exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zorn.h>

#include "exact_values.h"
#include "host_values.h"
#include "record_set_fixture.h"

namespace dbi {
namespace {

using test::Expect;
using test::Matches;
using test::RecordSets;
using test::Slot;

struct Refused {
    std::string column;  // of dbi_rs
    std::string shows;   // a part of the message besides "column <name>"
};

struct Values {
    std::string create, insert;
    std::vector<Refused> refused;
    std::string kept;  // a column of the same row that reads as it is
    Expect keptValue;
};

Values ValuesOf(const std::string& backend) {
    if (backend == "mysql" || backend == "odbc_mysql")  // year 0 is no host date
        return {"CREATE TABLE dbi_rs (d DATE, t DATETIME, k DATE)",
                "INSERT INTO dbi_rs VALUES ('0000-01-01', '0000-03-01 10:11:12', '0001-01-01')",
                {{"d", "0000-01-01"}, {"t", "0000-03-01"}},
                "k",
                Expect::real(-693593)};
    if (backend == "odbc_postgresql")  // psqlODBC's stand-in for 'infinity', its 24:00:00
        return {"CREATE TABLE dbi_rs (t timestamp, h time, k timestamp)",
                "INSERT INTO dbi_rs VALUES ('infinity', '24:00:00', '9999-12-31 23:59:58')",
                {{"t", "infinity"}, {"h", "24 hours"}},
                "k",
                Expect::real(Zr_EncodeDateTime(9999, 12, 31, 23, 59, 58, 0))};
    if (backend == "odbc_sqlite")  // the driver's 15-digit doubles, and its NULL for 'abc'
        return {"CREATE TABLE dbi_rs (r REAL, a REAL, k INTEGER)",
                "INSERT INTO dbi_rs VALUES (0.1 + 0.2, 'abc', 7)",
                {{"r", "15 significant digits"}, {"a", "printf('%.17g', a)"}},
                "k",
                Expect::i64(7)};
    return {};
}

TEST_F(RecordSets, ValuesTheHostCannotHoldAreRefusedByColumn) {
    const Values values = ValuesOf(backend().name);
    if (values.create.empty()) GTEST_SKIP() << "no such values on " << backend().name;
    run("DROP TABLE IF EXISTS dbi_rs");
    run(values.create);
    run(values.insert);
    for (const Refused& r : values.refused) {
        SCOPED_TRACE(r.column);
        const std::string message = test::refusal([&] {
            Slot slot;
            convert("SELECT " + r.column + " FROM dbi_rs", &slot.v, ResultSettings());
            ADD_FAILURE() << "delivered: " << test::Show(slot.cell(0, r.column));
        });
        EXPECT_NE(message.find("column " + r.column), std::string::npos) << message;
        EXPECT_NE(message.find(r.shows), std::string::npos) << message;
    }
    Slot slot;
    convert("SELECT " + values.kept + " FROM dbi_rs", &slot.v, ResultSettings());
    EXPECT_TRUE(Matches(slot.cell(0, values.kept), values.keptValue));
}

// The values dbi_exec_direct reads alike (exec/direct_values_test.cpp).
TEST_F(RecordSets, ValuesAreReadExactlyOrRefusedByColumn) {
    const test::ExactValues values = test::ExactValuesOf(backend().name);
    if (values.read.empty()) GTEST_SKIP() << "no such values on " << backend().name;
    run("DROP TABLE IF EXISTS dbi_exact");
    for (const std::string& sql : values.setup) run(sql);
    if (backend().isOdbc()) session().setFeature("autoExtract", false);  // as dbi_session reads
    for (const test::Read& r : values.read) {
        SCOPED_TRACE(r.select);
        Slot slot;
        convert(r.select, &slot.v, ResultSettings());
        EXPECT_TRUE(Matches(slot.cell(0, "v"), r.value));
    }
    for (const test::Unheld& r : values.refused) {
        SCOPED_TRACE(r.select);
        const std::string message = test::refusal([&] {
            Slot slot;
            convert(r.select, &slot.v, ResultSettings());
            ADD_FAILURE() << "delivered: " << test::Show(slot.cell(0, "v"));
        });
        EXPECT_NE(message.find("column v: "), std::string::npos) << message;
        EXPECT_NE(message.find(r.shows), std::string::npos) << message;
        EXPECT_NE(message.find("select it as text"), std::string::npos) << message;
    }
    run("DROP TABLE IF EXISTS dbi_exact");
}

// MariaDB's driver writes a TIME into a buffer sized for times without a
// sign when it reads into bound buffers: a time that may not have fitted
// is refused, never delivered cut or without its sign.
TEST_F(RecordSets, OdbcMysqlTimesThatMayBeCutAreRefused) {
    if (!backend().isOdbc() || backend().dialect != "mysql") GTEST_SKIP() << "ODBC with MariaDB only";
    session().setFeature("autoExtract", true);
    const std::string message = test::refusal([&] {
        Slot slot;
        convert("SELECT CAST('-10:00:00' AS TIME) AS v", &slot.v, ResultSettings());
        ADD_FAILURE() << "delivered: " << test::Show(slot.cell(0, "v"));
    });
    EXPECT_NE(message.find("column v: "), std::string::npos) << message;
    EXPECT_NE(message.find("autoExtract"), std::string::npos) << message;
    Slot slot;
    convert("SELECT CAST('10:20:30' AS TIME) AS v", &slot.v, ResultSettings());
    EXPECT_TRUE(Matches(slot.cell(0, "v"), Expect::real(Zr_EncodeTime(10, 20, 30, 0))));
}

// MariaDB's driver ends wide text at its first NUL; record sets read text
// narrow and, piecewise as dbi_session reads it, keep it whole.
TEST_F(RecordSets, OdbcMysqlTextKeepsItsNulCharacters) {
    if (!backend().isOdbc() || backend().dialect != "mysql") GTEST_SKIP() << "ODBC with MariaDB only";
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (v VARCHAR(10))");
    run("INSERT INTO dbi_rs VALUES (CONCAT('a', CHAR(0), 'b'))");
    session().setFeature("autoExtract", false);
    Slot slot;
    convert("SELECT v FROM dbi_rs", &slot.v, ResultSettings());
    EXPECT_TRUE(Matches(slot.cell(0, "v"), Expect::text(std::string("a\0b", 3)))) << test::Show(slot.cell(0, "v"));
}

}  // namespace
}  // namespace dbi
