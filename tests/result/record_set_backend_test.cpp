// Record sets of every backend, read by the data layer, into host tables:
// every column type the backend has, NULL in both modes, and the faults of
// the connectors that the conversion meets.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Poco/Data/RecordSet.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>
#include <Poco/Exception.h>
#include <veltsql/veltsql.h>
#include <zorn.h>

#include "backends.h"
#include "record_set_fixture.h"
#include "host_values.h"
#include "connector/values/column_type.h"
#include "connector/statement/new_statement.h"
#include "result/record_set_source.h"
#include "result/record_set_table.h"
#include "connector/sqlite/sqlite.h"
#include "type_matrix.h"

namespace dbi {
namespace {

using test::CurrentBackend;
using test::Expect;
using test::Matches;
using test::RecordSets;
using test::Slot;

// The same identifier in lower and upper case: SQLite's UUID column and the ODBC identifier column
// are expected in upper case, while MySQL and PostgreSQL's uuid::text are expected exactly as
// written.
const char* kUuidText = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
const char* kUuidUpper = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";
const std::string kNameUtf8 = "\xE5\x90\x8D\xE5\xAD\x97";  // 名字
// The tests expect values in kNameUtf8 to arrive unchanged, but a column alias spelled with
// kNameUtf8 to be found under the key kNameGbk.
const std::string kNameGbk = "\xC3\xFB\xD7\xD6";

// One column of the type matrix: how it is declared, a literal, the type
// code the host conversion sees and the host value of the literal.
struct Column {
    // The declared type that BuildTypeMatrix puts into CREATE TABLE for this column.
    std::string ddl;
    // SQL text inserted into the row of values; strings carry their own quotes and binary uses
    // each backend's literal syntax.
    std::string literal;
    // The type code the source must report, compared by name through column_type_name so a
    // mismatch prints readable names.
    int code;
    // Matched against row 0; when NULLs are not nil, its zero() is matched against the row of
    // NULLs.
    Expect value;
};

// Wraps Zr_EncodeDateTime so matrix rows stay short; the last argument is the milliseconds the
// fraction must come to, e.g. '.345678' is expected as 345.
double datetime(int y, int mo, int d, int h, int mi, int s, int ms) { return Zr_EncodeDateTime(y, mo, d, h, mi, s, ms); }

// The matrix of each backend as the data layer's record sets deliver it.
std::vector<Column> Matrix(const std::string& backend) {
    // Shared by every backend's DATE and TIME rows; time has 0 ms, so PostgreSQL's '10:20:30.5' is
    // expected to come back without its half second.
    const Expect date = Expect::real(45351);  // 2024-02-29
    const Expect time = Expect::real(Zr_EncodeTime(10, 20, 30, 0));
    // Every SQLite integer declaration is expected as kInt64 with an i64 value, so SMALLINT
    // holding -70000 and TINYINT holding 300 come back unchanged.
    if (backend == "sqlite")
        return {
            {"INT", "5000000000", kInt64, Expect::i64(5000000000)},  // widened: SQLite keeps 64 bits
            {"INTEGER", "-7", kInt64, Expect::i64(-7)},
            {"SMALLINT", "-70000", kInt64, Expect::i64(-70000)},
            {"TINYINT", "300", kInt64, Expect::i64(300)},
            {"BIGINT", "-5000000000", kInt64, Expect::i64(-5000000000)},
            {"BOOLEAN", "1", kBool, Expect::i32(1)},
            {"REAL", "1.5", kDouble, Expect::real(1.5)},
            {"DOUBLE", "0.1", kDouble, Expect::real(0.1)},
            {"FLOAT", "2.5", kDouble, Expect::real(2.5)},
            {"TEXT", "'" + kNameUtf8 + "'", kString, Expect::text(kNameUtf8)},  // values are not converted
            {"VARCHAR(10)", "'abc'", kString, Expect::text("abc")},
            {"CLOB", "'clob'", kString, Expect::text("clob")},
            {"BLOB", "x'00ff01'", kBlob, Expect::bin(std::string("\0\xff\x01", 3))},
            {"DATE", "'2024-02-29'", kDate, date},
            {"TIME", "'10:20:30'", kTime, time},
            {"DATETIME", "'2024-02-29 10:11:12'", kDateTime, Expect::real(datetime(2024, 2, 29, 10, 11, 12, 0))},
            {"UUID", std::string("'") + kUuidText + "'", kUuid, Expect::text(kUuidUpper)},
        };
    // Native PostgreSQL: numeric(10,2) arrives as a double, while numeric(20,2) with 20 digits and
    // unconstrained numeric arrive as text so no digit is lost; char(3) keeps its padding ('ab'
    // reads 'ab ') and text is kClob while varchar is kString.
    if (backend == "postgresql")
        return {
            {"int2", "-2", kInt16, Expect::i32(-2)},
            {"int4", "-4", kInt32, Expect::i32(-4)},
            {"int8", "5000000000", kInt64, Expect::i64(5000000000)},
            {"float4", "1.5", kDouble, Expect::real(1.5)},
            {"float8", "0.1", kDouble, Expect::real(0.1)},
            {"numeric(10,2)", "12.25", kDouble, Expect::real(12.25)},  // 15 digits or fewer: a double is exact
            {"numeric(20,2)", "123456789012345678.25", kString, Expect::text("123456789012345678.25")},
            {"numeric", "0.1", kString, Expect::text("0.1")},
            {"boolean", "true", kBool, Expect::i32(1)},
            {"text", "'" + kNameUtf8 + "'", kClob, Expect::text(kNameUtf8)},
            {"varchar(10)", "'abc'", kString, Expect::text("abc")},
            {"char(3)", "'ab'", kString, Expect::text("ab ")},
            {"bytea", "'\\x00ff01'", kBlob, Expect::bin(std::string("\0\xff\x01", 3))},
            {"date", "'2024-02-29'", kDate, date},
            {"time", "'10:20:30.5'", kTime, time},
            {"timestamp", "'2024-02-29 10:11:12.345678'", kDateTime,
             Expect::real(datetime(2024, 2, 29, 10, 11, 12, 345))},
            {"timestamptz", "'2024-02-29 10:11:12.345'", kDateTime, Expect::real(datetime(2024, 2, 29, 10, 11, 12, 345))},
        };
    // MySQL gives unsigned types their own codes; INT UNSIGNED is checked only up to 2147483647 so
    // it fits i32, BIGINT UNSIGNED at INT64_MAX fits i64, CHAR(3) comes back unpadded and UUID is
    // plain lower-case text.
    if (backend == "mysql")
        return {
            {"TINYINT", "-1", kInt8, Expect::i32(-1)},
            {"TINYINT UNSIGNED", "255", kUInt8, Expect::i32(255)},
            {"SMALLINT", "-2", kInt16, Expect::i32(-2)},
            {"SMALLINT UNSIGNED", "65535", kUInt16, Expect::i32(65535)},
            {"MEDIUMINT", "-3", kInt32, Expect::i32(-3)},
            {"INT", "-4", kInt32, Expect::i32(-4)},
            {"INT UNSIGNED", "2147483647", kUInt32, Expect::i32(2147483647)},  // above: exact_values.h
            {"BIGINT", "-5000000000", kInt64, Expect::i64(-5000000000)},
            {"BIGINT UNSIGNED", "9223372036854775807", kUInt64, Expect::i64(INT64_MAX)},
            {"FLOAT", "1.5", kFloat, Expect::real(1.5)},
            {"DOUBLE", "0.1", kDouble, Expect::real(0.1)},
            {"DECIMAL(10,2)", "12.25", kDouble, Expect::real(12.25)},
            {"VARCHAR(10)", "'" + kNameUtf8 + "'", kString, Expect::text(kNameUtf8)},
            {"CHAR(3)", "'ab'", kString, Expect::text("ab")},
            {"TEXT", "'long text'", kClob, Expect::text("long text")},  // reported as BLOB by the connector
            {"BLOB", "x'00ff01'", kBlob, Expect::bin(std::string("\0\xff\x01", 3))},
            {"DATE", "'2024-02-29'", kDate, date},
            {"TIME", "'10:20:30'", kTime, time},
            {"DATETIME(3)", "'2024-02-29 10:11:12.345'", kDateTime,
             Expect::real(datetime(2024, 2, 29, 10, 11, 12, 345))},
            {"UUID", std::string("'") + kUuidText + "'", kString, Expect::text(kUuidText)},
        };
    // Through ODBC, PostgreSQL's float4 is reported kFloat and text kString, unlike the native
    // connector's kDouble and kClob; uuid is left to the identifier test below.
    if (backend == "odbc_postgresql")
        return {
            {"int2", "-2", kInt16, Expect::i32(-2)},
            {"int4", "-4", kInt32, Expect::i32(-4)},
            {"int8", "5000000000", kInt64, Expect::i64(5000000000)},
            {"float4", "1.5", kFloat, Expect::real(1.5)},
            {"float8", "0.1", kDouble, Expect::real(0.1)},
            {"numeric(10,2)", "12.25", kDouble, Expect::real(12.25)},
            {"text", "'abc'", kString, Expect::text("abc")},
            {"varchar(10)", "'" + kNameUtf8 + "'", kString, Expect::text(kNameUtf8)},
            {"bytea", "'\\x00ff01'", kBlob, Expect::bin(std::string("\0\xff\x01", 3))},
            {"date", "'2024-02-29'", kDate, date},
            {"time", "'10:20:30'", kTime, time},
            {"timestamp", "'2024-02-29 10:11:12.345'", kDateTime, Expect::real(datetime(2024, 2, 29, 10, 11, 12, 345))},
        };
    // Through ODBC, MySQL TEXT is kString rather than kClob; TIMESTAMP is declared NULL so the row
    // of NULLs can be inserted into it.
    if (backend == "odbc_mysql")
        return {
            {"TINYINT", "-1", kInt8, Expect::i32(-1)},
            {"SMALLINT", "-2", kInt16, Expect::i32(-2)},
            {"INT", "-4", kInt32, Expect::i32(-4)},
            {"BIGINT", "-5000000000", kInt64, Expect::i64(-5000000000)},
            {"FLOAT", "1.5", kFloat, Expect::real(1.5)},
            {"DOUBLE", "0.1", kDouble, Expect::real(0.1)},
            {"DECIMAL(10,2)", "12.25", kDouble, Expect::real(12.25)},
            {"VARCHAR(10)", "'abc'", kString, Expect::text("abc")},
            {"TEXT", "'long text'", kString, Expect::text("long text")},
            {"BLOB", "x'00ff01'", kBlob, Expect::bin(std::string("\0\xff\x01", 3))},
            {"DATE", "'2024-02-29'", kDate, date},
            {"TIME", "'10:20:30'", kTime, time},
            {"DATETIME", "'2024-02-29 10:11:12'", kDateTime, Expect::real(datetime(2024, 2, 29, 10, 11, 12, 0))},
            {"TIMESTAMP NULL", "'2024-02-29 10:11:12'", kDateTime, Expect::real(datetime(2024, 2, 29, 10, 11, 12, 0))},
        };
    // Only integers, text and binary are listed for SQLite through ODBC; INTEGER still holds
    // 5000000000 as i64.
    if (backend == "odbc_sqlite")
        return {
            {"INTEGER", "5000000000", kInt64, Expect::i64(5000000000)},  // opened with BigInt=1
            {"BIGINT", "-5000000000", kInt64, Expect::i64(-5000000000)},
            {"TEXT", "'abc'", kString, Expect::text("abc")},
            {"BLOB", "x'00ff01'", kBlob, Expect::bin(std::string("\0\xff\x01", 3))},
            // Dates: their NULLs are refused (the driver's NULL may be a
            // text it could not parse); see SqliteDateNullsThatMayBeTextAreRefused.
        };
    return {};
}

// Builds one table with a column per matrix entry, inserts one row of literals and one of NULLs,
// then converts the select once with NULL as nil and once with NULL as zero values.
TEST_F(RecordSets, EveryColumnTypeWithNullInBothModes) {
    const std::vector<Column> columns = Matrix(backend().name);
    ASSERT_FALSE(columns.empty());
    // BuildTypeMatrix yields the CREATE, the literal row, the NULL row and the SELECT; each column
    // is found in the host rows under TypeMatrixKey(i).
    const test::TypeMatrixSql sql = test::BuildTypeMatrix("dbi_rs", columns);
    run("DROP TABLE IF EXISTS dbi_rs");
    run(sql.create);
    run("INSERT INTO dbi_rs VALUES " + sql.values);
    // The NULL row is inserted second; the checks below read it as row 1 and the literals as row
    // 0.
    run("INSERT INTO dbi_rs VALUES " + sql.nulls);

    for (const bool nullAsNil : {true, false}) {
        SCOPED_TRACE(nullAsNil ? "NULL as nil" : "NULL as zero values");
        ResultSettings settings;
        settings.nullAsNil = nullAsNil;
        Slot slot;
        std::vector<int> types;
        // types receives one code per result column, read from the record set before the table is
        // built.
        convert(sql.select, &slot.v, settings, &types);
        // Exactly the two inserted rows; a missing or extra row stops this mode before the
        // per-column checks index past the data.
        ASSERT_EQ(slot.count(), 2);
        ASSERT_EQ(types.size(), columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::string key = test::TypeMatrixKey(i);
            SCOPED_TRACE(columns[i].ddl);
            EXPECT_EQ(column_type_name(types[i]), std::string(column_type_name(columns[i].code)));
            EXPECT_TRUE(Matches(slot.cell(0, key), columns[i].value));
            // With nullAsNil false, a NULL must become the zero of the column's expected kind,
            // e.g. an i64 zero for BIGINT or an empty text for VARCHAR.
            EXPECT_TRUE(Matches(slot.cell(1, key), nullAsNil ? Expect::nil() : columns[i].value.zero()));
        }
    }
}

TEST_F(RecordSets, CountsEmptyResultsAndNames) {
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (k INT, v INT)");
    run("INSERT INTO dbi_rs VALUES (1, 10)");
    run("INSERT INTO dbi_rs VALUES (2, 20)");
    run("INSERT INTO dbi_rs VALUES (3, 30)");
    {
        Slot slot;
        // The UPDATE matches k = 2 and k = 3, so the conversion gives the affected-row count 2 as
        // a plain value, not a table.
        convert("UPDATE dbi_rs SET v = v + 1 WHERE k >= 2", &slot.v, ResultSettings());
        EXPECT_TRUE(Matches(&slot.v, Expect::i32(2)));
    }
    {
        Slot slot;
        // A SELECT with no rows still yields a table, just with zero rows, so callers can tell it
        // from a statement without a result.
        convert("SELECT k, v FROM dbi_rs WHERE k > 100", &slot.v, ResultSettings());
        ASSERT_EQ(slot.v.type, ZT_TABLE);
        EXPECT_EQ(slot.count(), 0);
    }
    {
        // MySQL quotes identifiers with backticks, the others with double quotes; quoting keeps
        // the aliases' case and lets a non-ASCII alias through.
        const bool mysqlQuotes = backend().dialect == "mysql";
        const std::string q = mysqlQuotes ? "`" : "\"";
        Slot slot;
        ResultSettings upper;
        // Upper case folds both "Id" and "ID" to ID; the second of these is then expected under
        // ID_1, so duplicate names do not overwrite each other.
        upper.caseMode = ResultSettings::Upper;
        convert("SELECT k AS " + q + "Id" + q + ", v AS " + q + "ID" + q + ", v AS " + q + kNameUtf8 + q +
                    " FROM dbi_rs WHERE k = 1",
                &slot.v, upper);
        // k is INT, which SQLite widens to 64 bits, so either width is accepted for the value 1.
        EXPECT_TRUE(Matches(slot.cell(0, "ID"), Expect::i32(1)) || Matches(slot.cell(0, "ID"), Expect::i64(1)));
        EXPECT_NE(slot.cell(0, "ID_1"), nullptr);
        EXPECT_NE(slot.cell(0, kNameGbk), nullptr) << "names are converted from UTF-8 to GBK";
    }
}

// The source reads each column's values from the record set's containers
// directly where it can; every row must read as the record set's own
// value, whichever container the statement keeps its rows in (the deque
// is read directly, the others through RecordSet::value).
TEST_F(RecordSets, EveryRowReadsAsTheRecordSetInEveryStorage) {
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (k INT, i INT, t VARCHAR(20))");
    run("INSERT INTO dbi_rs VALUES (1, 10, 'one')");
    // Row 2 has NULL in both columns, while row 4 below holds an empty but non-NULL string, so
    // NULL and '' must be told apart.
    run("INSERT INTO dbi_rs VALUES (2, NULL, NULL)");
    run("INSERT INTO dbi_rs VALUES (3, -30, 'three')");
    run("INSERT INTO dbi_rs VALUES (4, 40, '')");
    // An empty first field marks the NULL row; a non-empty first field with an empty second is the
    // row holding ''.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"10", "one"}, {"", ""}, {"-30", "three"}, {"40", ""}};
    for (const char* storage : {"deque", "vector", "list"}) {
        SCOPED_TRACE(storage);
        Poco::Data::Statement stmt = NewStatement(session(), ConnectorOf(&session(), std::string()));
        // The storage is set before the SQL is given and executed so that the rows land in that
        // container.
        stmt.setStorage(storage);
        stmt << "SELECT i, t FROM dbi_rs ORDER BY k";
        stmt.execute();
        Poco::Data::RecordSet rs(stmt);
        RecordSetSource source(rs);
        ASSERT_EQ(source.rowCount(), expected.size());
        for (std::size_t row = 0; row < expected.size(); ++row) {
            SCOPED_TRACE(row);
            const Poco::Dynamic::Var i = source.value(row, 0);
            const Poco::Dynamic::Var t = source.value(row, 1);
            // Whether the row is NULL is taken from the integer field only; both columns must then
            // be empty together.
            const bool null = expected[row].first.empty();
            EXPECT_EQ(i.isEmpty(), null);
            EXPECT_EQ(t.isEmpty(), null);
            if (null) continue;
            EXPECT_EQ(i.convert<std::string>(), expected[row].first);
            EXPECT_EQ(t.convert<std::string>(), expected[row].second);
            // Beyond equal text, the source must give the same Var type as RecordSet::value, which
            // takes column then row.
            EXPECT_EQ(i.type(), rs.value(0, row).type());
            EXPECT_EQ(t.type(), rs.value(1, row).type());
        }
    }
}

// SQLite keeps 64-bit integers in columns declared INT, SMALLINT or INT8;
// the connector would read them as 32, 16 or 8 bits (5000000000 came back
// as 705032704).  Its type map is widened when the plug-in loads.
TEST_F(RecordSets, SqliteIntegersKeepTheirSixtyFourBits) {
    if (backend().name != "sqlite") GTEST_SKIP() << "SQLite only";
    // Checks that the type map was widened before any data is read; without it the values below
    // would be truncated.
    ASSERT_TRUE(SqliteIntegersWidened());
    run("DROP TABLE IF EXISTS dbi_rs");
    // Covers declarations containing INT, SMALLINT, INT8, UINT and INTEGER32, each holding a value
    // over 32 bits.
    run("CREATE TABLE dbi_rs (a INT, b SMALLINT, c INT8, d UINT, e INTEGER32)");
    run("INSERT INTO dbi_rs VALUES (5000000000, 5000000000, -5000000000, 5000000000, 5000000000)");
    Slot slot;
    convert("SELECT a, b, c, d, e FROM dbi_rs", &slot.v, ResultSettings());
    // Every column except c holds 5000000000; the key is streamed so a failure names its column.
    for (const char* key : {"a", "b", "d", "e"}) EXPECT_TRUE(Matches(slot.cell(0, key), Expect::i64(5000000000))) << key;
    // c holds the negative value, showing that the sign survives widening.
    EXPECT_TRUE(Matches(slot.cell(0, "c"), Expect::i64(-5000000000)));
}

// The MySQL connector reports TEXT as BLOB.
TEST_F(RecordSets, MysqlTextIsText) {
    if (backend().name != "mysql") GTEST_SKIP() << "MySQL only";
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (t TEXT, b BLOB)");
    run("INSERT INTO dbi_rs VALUES ('" + kNameUtf8 + "', x'0001')");
    Slot slot;
    std::vector<int> types;
    convert("SELECT t, b FROM dbi_rs", &slot.v, ResultSettings(), &types);
    // The TEXT column must come back kClob, not kBlob, while BLOB stays kBlob.
    EXPECT_EQ(types, (std::vector<int>{kClob, kBlob}));
    EXPECT_TRUE(Matches(slot.cell(0, "t"), Expect::text(kNameUtf8)));
    // The BLOB's two bytes include a zero byte, so the expected string is built with an explicit
    // length.
    EXPECT_TRUE(Matches(slot.cell(0, "b"), Expect::bin(std::string("\0\x01", 2))));
}

// The ODBC connector reads identifiers with their first three fields
// byte-swapped, and never reports them NULL: NOT NULL identifier columns are
// put back in order, columns that may hold NULL are refused.
TEST_F(RecordSets, OdbcIdentifiersInOrderAndNullableOnesRefused) {
    // Runs only for PostgreSQL through ODBC.
    if (backend().name != "odbc_postgresql") GTEST_SKIP() << "ODBC with PostgreSQL only";
    run("DROP TABLE IF EXISTS dbi_rs");
    // id is NOT NULL and is read back; maybe is nullable and holds NULL, which the conversion must
    // refuse instead of delivering an identifier.
    run("CREATE TABLE dbi_rs (k INT, id uuid NOT NULL, maybe uuid)");
    run(std::string("INSERT INTO dbi_rs VALUES (1, '") + kUuidText + "', NULL)");
    Slot slot;
    std::vector<int> types;
    convert("SELECT id FROM dbi_rs", &slot.v, ResultSettings(), &types);
    EXPECT_EQ(types, std::vector<int>{kUuid});
    // The identifier is expected in upper case, in its written field order.
    EXPECT_TRUE(Matches(slot.cell(0, "id"), Expect::text(kUuidUpper)));

    Slot refused;
    try {
        convert("SELECT maybe FROM dbi_rs", &refused.v, ResultSettings());
        // Reached only when the conversion did not throw; the message shows what the nullable
        // column delivered.
        FAIL() << "delivered: " << test::Show(refused.cell(0, "maybe"));
    } catch (const Poco::Data::DataException& e) {
        // The refusal must name the offending column.
        EXPECT_NE(e.message().find("column maybe"), std::string::npos) << e.message();
    }
}

// The PostgreSQL connector reads uuid values as empty byte strings: the
// conversion refuses the column instead of delivering nothing.
TEST_F(RecordSets, PostgresUuidIsRefusedRatherThanDeliveredEmpty) {
    // Runs only for the native PostgreSQL connector.
    if (backend().name != "postgresql") GTEST_SKIP() << "PostgreSQL only";
    Slot slot;
    try {
        // The whole conversion is expected to throw because of the uuid column, even though n is
        // an ordinary integer.
        convert(std::string("SELECT '") + kUuidText + "'::uuid AS id, 1 AS n", &slot.v, ResultSettings());
        FAIL() << "uuid delivered: " << test::Show(slot.cell(0, "id"));
    } catch (const Poco::Data::DataException& e) {
        EXPECT_NE(e.message().find("column id"), std::string::npos) << e.message();
        // The message must also suggest casting the column to text, as id::text.
        EXPECT_NE(e.message().find("id::text"), std::string::npos) << e.message();
    }
    Slot asText;
    // Cast to text, the identifier is delivered as written; the bytea next to it checks that
    // binary columns still convert in the same result.
    convert(std::string("SELECT '") + kUuidText + "'::uuid::text AS id, '\\x01'::bytea AS b", &asText.v, ResultSettings());
    EXPECT_TRUE(Matches(asText.cell(0, "id"), Expect::text(kUuidText)));
    EXPECT_TRUE(Matches(asText.cell(0, "b"), Expect::bin("\x01")));
}

}  // namespace
}  // namespace dbi
