// Every column type of every backend through direct execution, where the
// connector's own client library reads the values: NULL arrives as the
// zero value of its type (direct execution does not make NULL nil).
#include <cstdint>
#include <string>
#include <vector>

#include "../result/host_values.h"
#include "direct_fixture.h"
#include "type_matrix.h"

namespace dbi::test {
namespace {

// Every backend's uuid row expects kUuidUpper: the lower-case literal reads back in upper case.
const char* kUuidText = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
const char* kUuidUpper = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";
const std::string kNameUtf8 = "\xE5\x90\x8D\xE5\xAD\x97";  // 名字
// Expected in place of kNameUtf8 where wide text is narrowed to the host code page (the odbc_mysql
// matrix).
const std::string kNameGbk = "\xC3\xFB\xD7\xD6";
const std::string kDecimal = "12345678901234567890.1234567890";  // more digits than a double holds

// One matrix column: its DDL type, the SQL literal inserted for it, and what the non-NULL row must
// read as; the NULL row must read as value.zero().
struct Column {
    std::string ddl;
    std::string literal;
    Expect value;
};

// Host date-time number for the given fields, used for the timestamp expectations.
double datetime(int y, int mo, int d, int h, int mi, int s, int ms) { return Zr_EncodeDateTime(y, mo, d, h, mi, s, ms); }

std::vector<Column> Matrix(const std::string& backend) {
    const Expect date = Expect::real(45351);  // 2024-02-29
    const Expect time = Expect::real(Zr_EncodeTime(10, 20, 30, 0));
    const Expect stamp = Expect::real(datetime(2024, 2, 29, 10, 11, 12, 345));
    // The explicit length 3 keeps the leading NUL byte, which the pointer-only constructor would
    // take as the end of the string.
    const Expect bytes = Expect::bin(std::string("\0\xff\x01", 3));
    // Quoted once for every backend; each uuid row reads it back as kUuidUpper.
    const std::string uuid = std::string("'") + kUuidText + "'";
    // In the PostgreSQL matrix char(3) keeps its blank padding ("ab "), and the time literal's .5
    // seconds is absent from the expected value, which has 0 milliseconds.
    if (backend == "postgresql")
        return {
            {"int2", "-2", Expect::i32(-2)},
            {"int4", "-4", Expect::i32(-4)},
            {"int8", "5000000000", Expect::i64(5000000000)},
            {"oid", "2147483647", Expect::i32(2147483647)},  // above: result/exact_values.h
            {"float4", "1.5", Expect::real(1.5)},
            {"float8", "0.1", Expect::real(0.1)},
            {"numeric(30,10)", kDecimal, Expect::text(kDecimal)},  // exact text, not a lossy double
            {"boolean", "true", Expect::i32(1)},
            {"text", "'" + kNameUtf8 + "'", Expect::text(kNameUtf8)},
            {"varchar(10)", "'abc'", Expect::text("abc")},
            {"char(3)", "'ab'", Expect::text("ab ")},
            {"bytea", "'\\x00ff01'", bytes},
            {"date", "'2024-02-29'", date},
            {"time", "'10:20:30.5'", time},
            {"timestamp", "'2024-02-29 10:11:12.345'", stamp},
            {"uuid", uuid, Expect::text(kUuidUpper)},
            {"json", "'{\"a\": 1}'", Expect::text("{\"a\": 1}")},
        };
    // MySQL adds unsigned and BIT types: BIT(8) b'101' must read as the 64-bit 5, and CHAR(3) 'ab'
    // as "ab" without padding.
    if (backend == "mysql")
        return {
            {"TINYINT", "-1", Expect::i32(-1)},
            {"TINYINT UNSIGNED", "255", Expect::i32(255)},
            {"SMALLINT", "-2", Expect::i32(-2)},
            {"SMALLINT UNSIGNED", "65535", Expect::i32(65535)},
            {"MEDIUMINT", "-3", Expect::i32(-3)},
            {"INT", "-4", Expect::i32(-4)},
            {"INT UNSIGNED", "2147483647", Expect::i32(2147483647)},  // above: result/exact_values.h
            {"BIGINT", "-5000000000", Expect::i64(-5000000000)},
            {"BIGINT UNSIGNED", "9223372036854775807", Expect::i64(INT64_MAX)},  // above: result/exact_values.h
            {"YEAR", "2024", Expect::i32(2024)},
            {"BIT(8)", "b'101'", Expect::i64(5)},
            {"FLOAT", "1.5", Expect::real(1.5)},
            {"DOUBLE", "0.1", Expect::real(0.1)},
            {"DECIMAL(30,10)", kDecimal, Expect::text(kDecimal)},
            {"VARCHAR(10)", "'" + kNameUtf8 + "'", Expect::text(kNameUtf8)},
            {"CHAR(3)", "'ab'", Expect::text("ab")},
            {"VARBINARY(4)", "x'00ff01'", bytes},
            {"TEXT", "'text'", Expect::text("text")},
            {"LONGTEXT", "'long text'", Expect::text("long text")},
            {"BLOB", "x'00ff01'", bytes},
            {"LONGBLOB", "x'00ff01'", bytes},
            {"DATE", "'2024-02-29'", date},
            {"TIME", "'10:20:30'", time},
            {"DATETIME(3)", "'2024-02-29 10:11:12.345'", stamp},
            {"TIMESTAMP(3) NULL", "'2024-02-29 10:11:12.345'", stamp},
            {"UUID", uuid, Expect::text(kUuidUpper)},
            {"JSON", "'{\"a\": 1}'", Expect::text("{\"a\": 1}")},
        };
    // The ODBC matrices keep fewer types than the native ones; the odbc_mysql one below expects
    // kNameGbk for the UTF-8 name.
    if (backend == "odbc_postgresql")
        return {
            {"int2", "-2", Expect::i32(-2)},
            {"int4", "-4", Expect::i32(-4)},
            {"int8", "5000000000", Expect::i64(5000000000)},
            {"float4", "1.5", Expect::real(1.5)},
            {"float8", "0.1", Expect::real(0.1)},
            {"numeric(30,10)", kDecimal, Expect::text(kDecimal)},
            {"text", "'" + kNameUtf8 + "'", Expect::text(kNameUtf8)},  // the driver reports narrow types
            {"varchar(10)", "'abc'", Expect::text("abc")},
            {"bytea", "'\\x00ff01'", bytes},
            {"date", "'2024-02-29'", date},
            {"time", "'10:20:30'", time},
            {"timestamp", "'2024-02-29 10:11:12.345'", stamp},
            {"uuid", uuid, Expect::text(kUuidUpper)},
        };
    if (backend == "odbc_mysql")
        return {
            {"TINYINT", "-1", Expect::i32(-1)},
            {"SMALLINT UNSIGNED", "65535", Expect::i32(65535)},
            {"INT", "-4", Expect::i32(-4)},
            {"BIGINT", "-5000000000", Expect::i64(-5000000000)},
            {"FLOAT", "1.5", Expect::real(1.5)},
            {"DOUBLE", "0.1", Expect::real(0.1)},
            {"DECIMAL(30,10)", kDecimal, Expect::text(kDecimal)},
            {"VARCHAR(10)", "'" + kNameUtf8 + "'", Expect::text(kNameGbk)},  // wide text, narrowed to the host code page
            {"TEXT", "'text'", Expect::text("text")},
            {"BLOB", "x'00ff01'", bytes},
            {"DATE", "'2024-02-29'", date},
            {"TIME", "'10:20:30'", time},
            {"DATETIME(3)", "'2024-02-29 10:11:12.345'", stamp},
            {"TIMESTAMP(3) NULL", "'2024-02-29 10:11:12.345'", stamp},
        };
    // With BigInt=1 an INTEGER column yields 5000000000 as a 64-bit integer.
    if (backend == "odbc_sqlite")
        return {
            {"INTEGER", "5000000000", Expect::i64(5000000000)},  // the plug-in opens it with BigInt=1
            {"BIGINT", "-5000000000", Expect::i64(-5000000000)},
            {"TEXT", "'" + kNameUtf8 + "'", Expect::text(kNameUtf8)},
            {"BLOB", "x'00ff01'", bytes},
            {"DATE", "'2024-02-29'", date},
            {"TIME", "'10:20:30'", time},
            {"TIMESTAMP", "'2024-02-29 10:11:12.345'", stamp},
        };
    // An unknown backend gets an empty list, which the test's ASSERT_FALSE turns into a failure
    // rather than a silent pass.
    return {};
}

using DirectTypes = DirectTest;

// Two rows, sql.values and sql.nulls, are inserted in one statement; row 0 must match each
// column's value and row 1 its zero value, since direct execution turns NULL into the zero of its
// type.
TEST_F(DirectTypes, EveryColumnTypeAndNullAsItsZeroValue) {
    if (backend().isSqlite()) GTEST_SKIP() << "dbi_exec_direct refuses SQLite sessions";
    const std::vector<Column> columns = Matrix(backend().name);
    ASSERT_FALSE(columns.empty());
    const TypeMatrixSql sql = BuildTypeMatrix("dbi_direct_types", columns);
    // Clears a table left by an earlier run that stopped before its DROP.
    run("DROP TABLE IF EXISTS dbi_direct_types");
    run(sql.create);
    run("INSERT INTO dbi_direct_types VALUES " + sql.values + ", " + sql.nulls);
    auto result = run(sql.select);
    // On a wrong count the whole payload is printed to show what came back.
    ASSERT_EQ(rows(result), 2) << TestHost::Describe(result.payload());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Column i is read under the key TypeMatrixKey(i), the name BuildTypeMatrix gave it.
        const std::string key = TypeMatrixKey(i);
        // Names the DDL type in any failure raised inside this iteration.
        SCOPED_TRACE(columns[i].ddl);
        EXPECT_TRUE(Matches(cell(result, 0, key), columns[i].value));
        EXPECT_TRUE(Matches(cell(result, 1, key), columns[i].value.zero()));
    }
    run("DROP TABLE dbi_direct_types");
}

// The SQLite driver reports SMALLINT columns as 16-bit integers but holds
// 64 bits; a value that does not fit is refused, never cut.
TEST_F(DirectTypes, OdbcSqliteRefusesWhatItsIntegerTypeCannotHold) {
    if (backend().name != "odbc_sqlite") GTEST_SKIP() << "ODBC with SQLite only";
    run("DROP TABLE IF EXISTS dbi_direct_types");
    // The driver reports SMALLINT as 16 bits even with BigInt=1.
    run("CREATE TABLE dbi_direct_types (a SMALLINT)");
    // 70000 exceeds 32767, the largest signed 16-bit value, so reading it must fail with status 1
    // and a message naming the value, not yield a truncated number.
    run("INSERT INTO dbi_direct_types VALUES (70000)");
    auto result = direct("SELECT a FROM dbi_direct_types");
    EXPECT_EQ(result.status(), 1);
    EXPECT_NE(result.message().find("70000"), std::string::npos) << result.message();
    run("DROP TABLE dbi_direct_types");
}

}  // namespace
}  // namespace dbi::test
