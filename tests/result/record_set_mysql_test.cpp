// MySQL record sets: DECIMAL columns the connector's doubles cannot carry
// exactly are refused, and statements whose columns would crash the
// connector (values of up to 4 GB) are refused before they execute, from
// the statement prepared for the execution.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Poco/Data/DataException.h>
#include <Poco/Data/Statement.h>
#include <zorn.h>

#include "connector/mysql/mysql.h"
#include "host_values.h"
#include "record_set_fixture.h"
#include "connector/values/column_type.h"

namespace dbi {
namespace {

using test::Expect;
using test::Matches;
using test::RecordSets;
using test::Show;
using test::Slot;

class MySqlRecordSets : public RecordSets {
protected:
    void SetUp() override { SetUpOnly(backend().name == "mysql", "MySQL only"); }

    // The statement is refused with a message naming the column and saying
    // what to do instead.
    void expectRefused(const std::string& sql, const std::string& column, const std::string& advice) {
        SCOPED_TRACE(sql);
        Slot slot;
        try {
            convert(sql, &slot.v, ResultSettings());
            FAIL() << "delivered: " << Show(slot.cell(0, column));
        } catch (const Poco::Data::DataException& e) {
            EXPECT_NE(e.message().find("column " + column + ":"), std::string::npos) << e.message();
            EXPECT_NE(e.message().find(advice), std::string::npos) << e.message();
        }
    }
};

// A double holds every decimal of up to 15 significant digits; a value of
// a DECIMAL declared with more could arrive rounded, and its text is gone.
TEST_F(MySqlRecordSets, DecimalValuesBeyondFifteenDigitsAreRefused) {
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (d10 DECIMAL(10,2), d15 DECIMAL(15,2), u15 DECIMAL(15,2) UNSIGNED, i15 DECIMAL(15,0), "
        "d16 DECIMAL(16,2), d65 DECIMAL(65,30), f DOUBLE)");
    run("INSERT INTO dbi_rs VALUES (12.25, 1234567890123.45, 9999999999999.99, -999999999999999, "
        "12345678901234.56, 0.1, 0.1)");

    Slot slot;
    std::vector<int> types;
    convert("SELECT d10, d15, u15, i15, f, CAST(d16 AS CHAR) AS d16 FROM dbi_rs", &slot.v, ResultSettings(), &types);
    EXPECT_EQ(types, (std::vector<int>{kDouble, kDouble, kDouble, kDouble, kDouble, kString}));
    const std::vector<std::pair<std::string, Expect>> kept = {
        {"d10", Expect::real(12.25)},
        {"d15", Expect::real(1234567890123.45)},
        {"u15", Expect::real(9999999999999.99)},
        {"i15", Expect::real(-999999999999999.0)},
        {"f", Expect::real(0.1)},
        {"d16", Expect::text("12345678901234.56")},
    };
    for (const auto& [key, value] : kept) EXPECT_TRUE(Matches(slot.cell(0, key), value)) << key << ": " << Show(slot.cell(0, key));

    expectRefused("SELECT d10, d16 FROM dbi_rs", "d16", "CAST(d16 AS CHAR)");
    expectRefused("SELECT d65 FROM dbi_rs", "d65", "dbi_exec_direct");
    expectRefused("SELECT SUM(d16) AS total FROM dbi_rs", "total", "CAST(total AS CHAR)");

    // A wide column whose values fit 15 digits, as most sums do, is read.
    Slot sums;
    std::vector<int> sumTypes;
    convert("SELECT SUM(d10) AS total, d16 - 12345678901200 AS small FROM dbi_rs", &sums.v, ResultSettings(),
            &sumTypes);
    EXPECT_EQ(sumTypes, (std::vector<int>{kDouble, kDouble}));
    EXPECT_TRUE(Matches(sums.cell(0, "total"), Expect::real(12.25))) << Show(sums.cell(0, "total"));
    EXPECT_TRUE(Matches(sums.cell(0, "small"), Expect::real(34.56))) << Show(sums.cell(0, "small"));
}

// The connector gives a column of up to 4 GB no fetch buffer and crashes
// on its first non-empty value; the check before execution names the
// column, and a bounded selection of it reads.
TEST_F(MySqlRecordSets, UnboundedColumnsAreRefusedBeforeTheyCrash) {
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (k INT, lt LONGTEXT, lb LONGBLOB, j JSON, mt MEDIUMTEXT)");
    run("INSERT INTO dbi_rs VALUES (1, 'long text', x'00ff', '{\"a\": 1}', 'medium')");

    const std::vector<std::pair<std::string, std::string>> refused = {
        {"SELECT k, lt FROM dbi_rs", "lt"},
        {"SELECT lb FROM dbi_rs WHERE k = ?", "lb"},
        {"SELECT j FROM dbi_rs", "j"},
        {"SELECT CAST(lt AS CHAR) AS c FROM dbi_rs", "c"},
    };
    for (const auto& [sql, column] : refused) expectRefused(sql, column, "LEFT(" + column + ", n)");

    const std::string bounded = "SELECT LEFT(lt, 100) AS lt, CAST(j AS CHAR(100)) AS j, mt FROM dbi_rs";
    Slot slot;
    convert(bounded, &slot.v, ResultSettings());
    EXPECT_TRUE(Matches(slot.cell(0, "lt"), Expect::text("long text"))) << Show(slot.cell(0, "lt"));
    EXPECT_TRUE(Matches(slot.cell(0, "j"), Expect::text("{\"a\": 1}"))) << Show(slot.cell(0, "j"));
    EXPECT_TRUE(Matches(slot.cell(0, "mt"), Expect::text("medium"))) << Show(slot.cell(0, "mt"));
}

// The columns are checked on the one prepared statement each execution
// needs: a statement, readable or refused, is prepared once, and a refused
// one never executes.
TEST_F(MySqlRecordSets, ColumnsAreCheckedWithoutASecondPrepare) {
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (k INT, name VARCHAR(20), lt LONGTEXT)");
    run("INSERT INTO dbi_rs VALUES (1, 'one', 'long text')");
    const auto prepares = [this] {
        Slot status;
        convert("SHOW SESSION STATUS LIKE 'Com_stmt_prepare'", &status.v, ResultSettings());
        const TObject* value = status.cell(0, "Value");
        if (value == nullptr || value->type != ZT_STRING) {
            ADD_FAILURE() << "Com_stmt_prepare: " << Show(value);
            return 0LL;
        }
        return std::stoll(std::string(value->v.s, static_cast<std::size_t>(Zorn_StringLen(value))));
    };
    for (const char* sql : {"SELECT k, name FROM dbi_rs WHERE k = 1", "SELECT k, lt FROM dbi_rs"}) {
        SCOPED_TRACE(sql);
        const long long before = prepares();
        Slot slot;
        try {
            convert(sql, &slot.v, ResultSettings());
        } catch (const Poco::Data::DataException&) {
        }
        // The status query itself is one more prepared statement.
        EXPECT_EQ(prepares() - before, 2);
    }
    Slot count;
    convert("SELECT COUNT(*) AS n FROM dbi_rs", &count.v, ResultSettings());
    EXPECT_TRUE(Matches(count.cell(0, "n"), Expect::i64(1))) << Show(count.cell(0, "n"));
}

// Types the connector does not know fail with a bare "unknown field type";
// the check before execution names the column and what to select instead,
// and that selection reads.
TEST_F(MySqlRecordSets, ColumnsOfUnknownTypesAreNamedBeforeExecution) {
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (ts TIMESTAMP NULL, y YEAR, bt BIT(3), g GEOMETRY)");
    run("INSERT INTO dbi_rs VALUES ('2024-02-29 10:11:12', 2024, b'101', ST_GeomFromText('POINT(1 2)'))");
    const struct {
        std::string column, advice;
        Expect value;
    } cases[] = {
        {"ts", "CAST(ts AS DATETIME)", Expect::real(Zr_EncodeDateTime(2024, 2, 29, 10, 11, 12, 0))},
        {"y", "CAST(y AS UNSIGNED)", Expect::i32(2024)},
        {"bt", "CAST(bt AS UNSIGNED)", Expect::i32(5)},
        {"g", "CAST(ST_AsText(g) AS CHAR(n))", Expect::text("POINT(1 2)")},
    };
    for (const auto& c : cases) {
        expectRefused("SELECT " + c.column + " FROM dbi_rs", c.column, c.advice);
        std::string advice = c.advice;
        if (const std::size_t n = advice.find("(n)"); n != std::string::npos) advice.replace(n, 3, "(100)");
        const std::string instead = "SELECT " + advice + " AS " + c.column + " FROM dbi_rs";
        Slot slot;
        convert(instead, &slot.v, ResultSettings());
        EXPECT_TRUE(Matches(slot.cell(0, c.column), c.value)) << c.column << ": " << Show(slot.cell(0, c.column));
    }
    expectRefused("SELECT NULL AS n", "n", "CAST(NULL AS CHAR)");
}

}  // namespace
}  // namespace dbi
