// Faults of the ODBC connector's record sets: text cut by bound buffers or
// padded by piecewise reading, exact numerics that do not fit a double or a
// 64-bit integer, and the SQLite driver's 32-, 16- and 8-bit integers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Poco/Data/DataException.h>
#include <Poco/Data/RecordSet.h>
#include <Poco/Data/Statement.h>
#include <zorn.h>

#include "host_values.h"
#include "record_set_fixture.h"
#include "connector/values/column_type.h"
#include "connector/odbc/odbc.h"
#include "session/open_session.h"

namespace dbi {
namespace {

using test::Expect;
using test::Matches;
using test::RecordSets;
using test::Slot;
using test::refusal;

const std::string kTenChinese =
    "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD"
    "\xE6\x96\x87";  // 中文 five times: 10 characters, 30 bytes

class OdbcRecordSets : public RecordSets {
protected:
    void SetUp() override { SetUpOnly(backend().isOdbc(), "ODBC only"); }
    // What dbi_session gives an ODBC session.
    void read_piecewise() {
        session().setProperty("maxFieldSize", Poco::Any(std::size_t(104857600)));
        session().setFeature("autoExtract", false);
    }
};

TEST(OdbcTextPieces, TerminatorsOfFullPiecesAndPaddingAreTakenOff) {
    const std::string a(1023, 'a'), b(1023, 'b');
    const std::string nul = std::string(1000, 'n') + '\0' + std::string(22, 'n');
    const struct {
        std::string read, text;
    } cases[] = {
        {"", ""},
        {"short", "short"},
        {a, a},                                                                   // one piece, no terminator kept
        {a + '\0' + "c" + std::string(1023, '\0'), a + "c"},                      // 1024 bytes
        {a + '\0' + b + '\0' + "cd" + std::string(1022, '\0'), a + b + "cd"},     // 2048 bytes
        {a + '\0' + b + '\0', a + b},                                             // 2048 bytes
        {nul + '\0' + nul + '\0' + "c" + std::string(1023, '\0'), nul + nul + "c"},  // NULs of the text kept
    };
    for (const auto& c : cases) EXPECT_EQ(JoinOdbcTextPieces(c.read), c.text) << c.text.size();
}

// Drivers declare text sizes in characters; UTF-8 text of ten characters in
// a VARCHAR(10) is 30 bytes.  Read piecewise it arrives whole, long text
// included; read into bound buffers the column is refused, while ASCII
// text that fills its column is delivered.
TEST_F(OdbcRecordSets, MultiByteAndLongTextArriveWholeOrAreRefused) {
    const std::string longText = std::string(3000, 'x') + kTenChinese;  // past 1024-byte pieces
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (v VARCHAR(10), c CHAR(3), a VARCHAR(10), t TEXT)");
    run("INSERT INTO dbi_rs VALUES ('" + kTenChinese + "', 'ab', 'abcdefghij', '" + longText + "')");
    run("INSERT INTO dbi_rs VALUES (NULL, NULL, NULL, 'short')");

    // MariaDB ODBC fills the cut buffer without its terminator and the
    // connector reads past its end; sessions of the plug-in read piecewise.
    if (backend().name != "odbc_mysql") {
        const std::string bound = refusal([&] {
            Slot slot;
            convert("SELECT a, v FROM dbi_rs", &slot.v, ResultSettings());
            ADD_FAILURE() << "delivered: " << test::Show(slot.cell(0, "v"));
        });
        EXPECT_NE(bound.find("column v"), std::string::npos) << bound;
    }
    {
        Slot slot;
        convert("SELECT a, c FROM dbi_rs", &slot.v, ResultSettings());
        EXPECT_TRUE(Matches(slot.cell(0, "a"), Expect::text("abcdefghij")));
        EXPECT_TRUE(Matches(slot.cell(0, "c"), Expect::text("ab ")) || Matches(slot.cell(0, "c"), Expect::text("ab")));
    }

    read_piecewise();
    Slot slot;
    convert("SELECT v, a, t FROM dbi_rs", &slot.v, ResultSettings());
    EXPECT_TRUE(Matches(slot.cell(0, "v"), Expect::text(kTenChinese))) << test::Show(slot.cell(0, "v"));
    EXPECT_TRUE(Matches(slot.cell(0, "a"), Expect::text("abcdefghij")));
    EXPECT_TRUE(Matches(slot.cell(0, "t"), Expect::text(longText))) << test::Show(slot.cell(0, "t")).size();
    EXPECT_TRUE(Matches(slot.cell(1, "v"), Expect::nil()));
    EXPECT_TRUE(Matches(slot.cell(1, "t"), Expect::text("short")));
}

std::string hex_of(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

// Every byte value, over and over, from a different start per length.
std::string byte_run(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + size) % 256);
    return bytes;
}

// Binary values read piecewise, as dbi_session's sessions read, arrive
// whole whatever their length, NULL among them; the connector's own
// piecewise read delivered every one empty.  One longer than the session's
// maxFieldSize is refused, naming the column.
TEST_F(OdbcRecordSets, BinaryValuesArriveWholeReadPiecewise) {
    read_piecewise();
    const bool postgres = backend().dialect == "postgresql";
    const struct {
        const char* what;
        bool null;
        std::string bytes;
    } rows[] = {
        {"empty", false, ""},
        {"three bytes", false, "abc"},
        {"NUL and 0xFF", false, std::string("\0\xFF\0a\xFF", 5)},
        {"NULL", true, ""},
        {"5000 bytes", false, byte_run(5000)},
        {"70000 bytes", false, byte_run(70000)},
        {"one byte after 70000", false, "s"},
    };
    run("DROP TABLE IF EXISTS dbi_rs");
    // The SQLite driver types only columns declared BLOB (or VARBINARY) as
    // binary; MariaDB's BLOB holds 65535 bytes.
    const char* type = postgres ? "BYTEA" : backend().dialect == "sqlite" ? "BLOB" : "LONGBLOB";
    run(std::string("CREATE TABLE dbi_rs (k INT, b ") + type + ")");
    int k = 0;
    for (const auto& row : rows) {
        const std::string hex = hex_of(row.bytes);
        const std::string value = row.null ? "NULL" : postgres ? "decode('" + hex + "', 'hex')" : "X'" + hex + "'";
        run("INSERT INTO dbi_rs VALUES (" + std::to_string(k++) + ", " + value + ")");
    }
    Slot slot;
    convert("SELECT k, b FROM dbi_rs ORDER BY k", &slot.v, ResultSettings());
    ASSERT_EQ(slot.count(), static_cast<int32_t>(std::size(rows)));
    k = 0;
    for (const auto& row : rows) {
        TObject* cell = slot.cell(k++, "b");
        EXPECT_TRUE(Matches(cell, row.null ? Expect::nil() : Expect::bin(row.bytes))) << row.what << ": " << test::Show(cell);
    }

    session().setProperty("maxFieldSize", Poco::Any(std::size_t(4999)));
    const std::string message = refusal([&] {
        Slot longer;
        convert("SELECT b FROM dbi_rs WHERE k = 4", &longer.v, ResultSettings());
        ADD_FAILURE() << "delivered: " << test::Show(longer.cell(0, "b"));
    });
    EXPECT_NE(message.find("column b"), std::string::npos) << message;
    EXPECT_NE(message.find("maxFieldSize"), std::string::npos) << message;
}

// MySQL text may hold NUL bytes; read piecewise past the first piece they
// stay where they are.
TEST_F(OdbcRecordSets, MysqlTextKeepsItsNulBytesPastOnePiece) {
    if (backend().name != "odbc_mysql") GTEST_SKIP() << "ODBC with MariaDB only";
    read_piecewise();
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (t TEXT)");
    run("INSERT INTO dbi_rs VALUES (CONCAT(REPEAT('x', 1500), CHAR(0), REPEAT('y', 10)))");
    Slot slot;
    convert("SELECT t FROM dbi_rs", &slot.v, ResultSettings());
    const std::string expected = std::string(1500, 'x') + '\0' + std::string(10, 'y');
    EXPECT_TRUE(Matches(slot.cell(0, "t"), Expect::text(expected))) << test::Show(slot.cell(0, "t")).size();
}

// Exact numerics arrive as doubles (or 64-bit integers for a scale of 0):
// kept where the value fits 15 digits, refused where it may not
// (12345678901234567890.0123456789 arrived as 1.2345678901234567e+19, and
// NUMERIC(30,0) clamped or wrapped to 64 bits).
TEST_F(OdbcRecordSets, WideNumericsAreRefusedNarrowOnesKept) {
    // Its driver's doubles are refused, whatever the column (record_set_values_test.cpp).
    if (backend().dialect == "sqlite") GTEST_SKIP() << "not for SQLite";
    read_piecewise();
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (m NUMERIC(10,2), p NUMERIC(15,3), n NUMERIC(30,10), z NUMERIC(30,0), "
        "w NUMERIC(30,10))");
    run("INSERT INTO dbi_rs VALUES (12.25, 123456789012.345, 12345678901234567890.0123456789, "
        "123456789012345678901234567890, 12.5)");
    Slot slot;
    std::vector<int> types;
    convert("SELECT m, p, w FROM dbi_rs", &slot.v, ResultSettings(), &types);
    EXPECT_TRUE(Matches(slot.cell(0, "m"), Expect::real(12.25)));
    EXPECT_TRUE(Matches(slot.cell(0, "p"), Expect::real(123456789012.345)));
    EXPECT_TRUE(Matches(slot.cell(0, "w"), Expect::real(12.5))) << "a wide column's small value";
    // SQLite keeps such numbers as REAL itself: the double is its own value.
    if (backend().quirks.numericsKeptAsReal) return;
    for (const char* column : {"n", "z"}) {
        const std::string message = refusal([&] {
            Slot wide;
            convert(std::string("SELECT ") + column + " FROM dbi_rs", &wide.v, ResultSettings());
            ADD_FAILURE() << "delivered: " << test::Show(wide.cell(0, column));
        });
        EXPECT_NE(message.find(std::string("column ") + column), std::string::npos) << message;
        EXPECT_NE(message.find("dbi_exec_direct"), std::string::npos) << message;
    }
}

// A statement with parameters is described like any other.
TEST_F(OdbcRecordSets, WideNumericsOfStatementsWithParametersAreChecked) {
    if (backend().quirks.numericsKeptAsReal) GTEST_SKIP() << "SQLite keeps such numbers as REAL itself";
    read_piecewise();
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (k INT, n NUMERIC(30,10))");
    run("INSERT INTO dbi_rs VALUES (1, 12345678901234567890.0123456789)");
    int key = 1;
    Poco::Data::Statement stmt = NewStatement(session(), connector());
    stmt << "SELECT n FROM dbi_rs WHERE k = ?", Poco::Data::Keywords::use(key);
    stmt.execute();
    Poco::Data::RecordSet rs(stmt);
    const std::string message = refusal([&] {
        Slot slot;
        RecordSetToTable(nullptr, 1, rs, &slot.v, ResultSettings());
        ADD_FAILURE() << "delivered: " << test::Show(slot.cell(0, "n"));
    });
    EXPECT_NE(message.find("column n"), std::string::npos) << message;
}

TEST(OdbcSqliteBigInt, ConnectionStringOption) {
    const struct {
        std::string url;
        bool names;
        std::string amended;
    } cases[] = {
        {"odbc://DSN=x", false, "odbc://DSN=x;BigInt=1"},
        {"odbc://DSN=x;", false, "odbc://DSN=x;BigInt=1"},
        {"odbc://DSN=x; bigint = 0", true, ""},
        {"odbc://BIGINT=1;DSN=x", true, ""},
        {"odbc://DSN=x;NoBigIntHere=1", false, "odbc://DSN=x;NoBigIntHere=1;BigInt=1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names_bigint(c.url), c.names) << c.url;
        if (!c.names) {
            EXPECT_EQ(with_bigint(c.url), c.amended);
        }
    }
}

// The SQLite driver reads INTEGER as 32 bits (5000000000 became 705032704)
// unless the session says BigInt=1, which the plug-in's sessions and pools
// get; a session that says BigInt=0 has such columns refused.  SMALLINT and
// TINYINT it reads as 16 and 8 bits whatever the option, so those are
// refused too.
TEST_F(OdbcRecordSets, SqliteIntegersKeepTheirSixtyFourBits) {
    if (backend().name != "odbc_sqlite") GTEST_SKIP() << "ODBC with SQLite only";
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (i INTEGER, n INT, s SMALLINT, t TINYINT)");
    run("INSERT INTO dbi_rs VALUES (5000000000, -5000000000, 70000, 300)");

    EXPECT_EQ(pool_url(backend().url), with_bigint(backend().url));
    Slot slot;
    convert("SELECT i, n FROM dbi_rs", &slot.v, ResultSettings());
    EXPECT_TRUE(Matches(slot.cell(0, "i"), Expect::i64(5000000000))) << test::Show(slot.cell(0, "i"));
    EXPECT_TRUE(Matches(slot.cell(0, "n"), Expect::i64(-5000000000))) << test::Show(slot.cell(0, "n"));

    const SessionPtr without = open_session(backend().url + ";BigInt=0");
    ASSERT_TRUE(without && without->session);
    const struct {
        Poco::Data::Session& session;
        const char* column;
        const char* advice;
    } refused[] = {
        {session(), "s", "CAST"},
        {session(), "t", "CAST"},
        {*without->session, "i", "BigInt=1"},
    };
    for (const auto& r : refused) {
        const std::string message = refusal([&] {
            Slot narrow;
            convert_on(r.session, std::string("SELECT ") + r.column + " FROM dbi_rs", &narrow.v);
            ADD_FAILURE() << "delivered: " << test::Show(narrow.cell(0, r.column));
        });
        EXPECT_NE(message.find(std::string("column ") + r.column), std::string::npos) << message;
        EXPECT_NE(message.find(r.advice), std::string::npos) << message;
    }
}

// The SQLite driver reads a date it cannot parse ('soon') as NULL; a NULL
// in a date column cannot be told from it and is refused, naming the
// column, while real dates are delivered.
TEST_F(OdbcRecordSets, SqliteDateNullsThatMayBeTextAreRefused) {
    if (backend().name != "odbc_sqlite") GTEST_SKIP() << "ODBC with SQLite only";
    read_piecewise();
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (k INTEGER, d DATE, t TIME, ts TIMESTAMP)");
    run("INSERT INTO dbi_rs VALUES (1, '2024-02-29', '10:20:30', '2024-02-29 10:11:12'), "
        "(2, 'soon', 'later', 'never'), (3, NULL, NULL, NULL)");
    Slot dates;
    convert("SELECT d, t, ts FROM dbi_rs WHERE k = 1", &dates.v, ResultSettings());
    EXPECT_TRUE(Matches(dates.cell(0, "d"), Expect::real(45351.0))) << test::Show(dates.cell(0, "d"));
    EXPECT_TRUE(Matches(dates.cell(0, "t"), Expect::real((10 * 3600 + 20 * 60 + 30) / 86400.0)))
        << test::Show(dates.cell(0, "t"));
    EXPECT_TRUE(Matches(dates.cell(0, "ts"), Expect::real(45351.0 + (10 * 3600 + 11 * 60 + 12) / 86400.0)))
        << test::Show(dates.cell(0, "ts"));
    for (const char* k : {"2", "3"}) {
        for (const char* column : {"d", "t", "ts"}) {
            SCOPED_TRACE(std::string("k = ") + k + ", " + column);
            const std::string message = refusal([&] {
                Slot slot;
                convert(std::string("SELECT ") + column + " FROM dbi_rs WHERE k = " + k, &slot.v, ResultSettings());
                ADD_FAILURE() << "delivered: " << test::Show(slot.cell(0, column));
            });
            EXPECT_NE(message.find(std::string("column ") + column), std::string::npos) << message;
            EXPECT_NE(message.find(std::string("CAST(") + column + " AS TEXT)"), std::string::npos) << message;
        }
    }
}

TEST_F(OdbcRecordSets, OtherDriversKeepTheirUrls) {
    if (backend().dialect == "sqlite") GTEST_SKIP() << "not for SQLite";
    EXPECT_EQ(pool_url(backend().url), backend().url);
    const SessionPtr opened = open_session(backend().url);
    ASSERT_TRUE(opened && opened->session);
}

}  // namespace
}  // namespace dbi
