// SQLite types values, not columns.  Record sets of the plug-in's SQLite
// statements read every value by its storage class: text keeps its NUL
// bytes, an expression or untyped column takes the narrowest type that
// holds all its values exactly, and a value that its declared type cannot
// hold without loss is refused instead of read as 0 or cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Poco/Data/DataException.h>

#include "host_values.h"
#include "record_set_fixture.h"
#include "connector/values/column_type.h"

namespace dbi {
namespace {

using test::Expect;
using test::Matches;
using test::RecordSets;
using test::Slot;

class SqliteRecordSets : public RecordSets {
protected:
    void SetUp() override { SetUpOnly(backend().name == "sqlite", "SQLite only"); }
};

TEST_F(SqliteRecordSets, TextKeepsItsNulBytes) {
    run("CREATE TABLE dbi_rs (t TEXT, v VARCHAR(10))");
    run("INSERT INTO dbi_rs VALUES ('ab' || char(0) || 'cd', char(0))");
    Slot slot;
    std::vector<int> types;
    convert("SELECT t, v FROM dbi_rs", &slot.v, ResultSettings(), &types);
    EXPECT_EQ(types, (std::vector<int>{kString, kString}));
    EXPECT_TRUE(Matches(slot.cell(0, "t"), Expect::text(std::string("ab\0cd", 5))));
    EXPECT_TRUE(Matches(slot.cell(0, "v"), Expect::text(std::string("\0", 1))));
}

// Each case fills an untyped column with the rows given (SQL literals) and
// expects the column's type and each row's value.
struct UntypedCase {
    const char* name;
    std::vector<std::string> rows;
    int type;
    std::vector<Expect> values;
};

TEST_F(SqliteRecordSets, UntypedColumnsTakeTheNarrowestExactType) {
    const std::int64_t big = std::int64_t{1} << 60;
    const std::vector<UntypedCase> cases = {
        {"integers", {"42", "-5000000000"}, kInt64, {Expect::i64(42), Expect::i64(-5000000000)}},
        {"reals keep every digit", {"0.1 + 0.2", "1.0 / 3"}, kDouble,
         {Expect::real(0.1 + 0.2), Expect::real(1.0 / 3)}},
        {"integers and reals", {"1", "2.5"}, kDouble, {Expect::real(1), Expect::real(2.5)}},
        {"wide integers and reals", {std::to_string(big), "0.5"}, kString,
         {Expect::text(std::to_string(big)), Expect::text("0.5")}},
        {"numbers and text", {"7", "0.1 + 0.2", "'x'"}, kString,
         {Expect::text("7"), Expect::text("0.30000000000000004"), Expect::text("x")}},
        {"BLOBs", {"x'00ff'"}, kBlob, {Expect::bin(std::string("\0\xff", 2))}},
        {"BLOBs and text", {"x'00ff'", "'ab'"}, kString,
         {Expect::text(std::string("\0\xff", 2)), Expect::text("ab")}},
        {"empty BLOBs", {"x''"}, kBlob, {Expect::bin("")}},
        {"empty text and BLOB", {"''", "x''"}, kString, {Expect::text(""), Expect::text("")}},
        {"NULL only", {"NULL"}, kString, {Expect::nil()}},
        {"NULL among integers", {"NULL", "3"}, kInt64, {Expect::nil(), Expect::i64(3)}},
    };
    for (const UntypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        run("DROP TABLE IF EXISTS dbi_rs");
        run("CREATE TABLE dbi_rs (k INTEGER PRIMARY KEY, u)");
        for (const std::string& row : c.rows) run("INSERT INTO dbi_rs (u) VALUES (" + row + ")");
        Slot slot;
        std::vector<int> types;
        convert("SELECT u FROM dbi_rs ORDER BY k", &slot.v, ResultSettings(), &types);
        EXPECT_EQ(types, std::vector<int>{c.type});
        for (std::size_t r = 0; r < c.values.size(); ++r)
            EXPECT_TRUE(Matches(slot.cell(static_cast<int32_t>(r), "u"), c.values[r])) << "row " << r;
    }
}

TEST_F(SqliteRecordSets, ExpressionsAreTypedByTheirValues) {
    run("CREATE TABLE dbi_rs (k INT)");
    run("INSERT INTO dbi_rs VALUES (1), (2), (3)");
    Slot slot;
    std::vector<int> types;
    convert("SELECT count(*) AS n, sum(k) * 0.5 AS h, 'k' || max(k) AS s, 5000000000 * 2 AS w FROM dbi_rs", &slot.v,
            ResultSettings(), &types);
    EXPECT_EQ(types, (std::vector<int>{kInt64, kDouble, kString, kInt64}));
    EXPECT_TRUE(Matches(slot.cell(0, "n"), Expect::i64(3)));
    EXPECT_TRUE(Matches(slot.cell(0, "h"), Expect::real(3.0)));
    EXPECT_TRUE(Matches(slot.cell(0, "s"), Expect::text("k3")));
    EXPECT_TRUE(Matches(slot.cell(0, "w"), Expect::i64(10000000000)));
}

// A value its column's declared type cannot hold without loss: the
// connector alone would read 0, 1 or a rounded number.
TEST_F(SqliteRecordSets, ValuesTheirDeclaredTypeCannotHoldAreRefused) {
    struct Case {
        const char* ddl;
        const char* literal;
    };
    const std::vector<Case> cases = {
        {"INT", "'abc'"}, {"INT", "1.5"}, {"BIGINT", "x'01'"}, {"BOOLEAN", "'yes'"},
        {"REAL", "'abc'"}, {"NUMERIC", "1152921504606846977"}, {"DATE", "'not a date'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ddl) + " holding " + c.literal);
        run("DROP TABLE IF EXISTS dbi_rs");
        run(std::string("CREATE TABLE dbi_rs (v ") + c.ddl + ")");
        run(std::string("INSERT INTO dbi_rs VALUES (") + c.literal + ")");
        Slot slot;
        try {
            convert("SELECT v FROM dbi_rs", &slot.v, ResultSettings());
            ADD_FAILURE() << "delivered: " << test::Show(slot.cell(0, "v"));
        } catch (const Poco::Data::DataException& e) {
            EXPECT_NE(e.message().find("column v:"), std::string::npos) << e.message();
            EXPECT_NE(e.message().find(c.ddl), std::string::npos) << e.message();
        }
    }
    // Values the declared type holds are read as before.
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (i INT, r REAL, n NUMERIC)");
    run("INSERT INTO dbi_rs VALUES ('12', 3, 9007199254740992)");
    Slot slot;
    convert("SELECT i, r, n FROM dbi_rs", &slot.v, ResultSettings());
    EXPECT_TRUE(Matches(slot.cell(0, "i"), Expect::i64(12)));
    EXPECT_TRUE(Matches(slot.cell(0, "r"), Expect::real(3)));
    EXPECT_TRUE(Matches(slot.cell(0, "n"), Expect::real(9007199254740992.0)));
}

// SQLite takes any declared type name; the connector knows a fixed list.
TEST_F(SqliteRecordSets, UnknownDeclaredTypesAreNamed) {
    run("CREATE TABLE dbi_rs (a INT, m MEDIUMINT)");
    run("INSERT INTO dbi_rs VALUES (1, 2)");
    Slot slot;
    try {
        convert("SELECT a, m FROM dbi_rs", &slot.v, ResultSettings());
        FAIL() << "a MEDIUMINT column was read";
    } catch (const Poco::Data::DataException& e) {
        EXPECT_NE(e.message().find("column m:"), std::string::npos) << e.message();
        EXPECT_NE(e.message().find("MEDIUMINT"), std::string::npos) << e.message();
    }
    Slot cast;
    convert("SELECT a, CAST(m AS INTEGER) AS m FROM dbi_rs", &cast.v, ResultSettings());
    EXPECT_TRUE(Matches(cast.cell(0, "m"), Expect::i64(2)));
}

// A statement executed again with other bound values reads its new rows
// by their own storage classes.
TEST_F(SqliteRecordSets, StatementsExecutedAgainReadTheirNewRows) {
    run("CREATE TABLE dbi_rs (k INT, u)");
    run("INSERT INTO dbi_rs VALUES (1, 42), (2, 'x'), (3, x'00')");
    Poco::Data::Statement stmt = NewStatement(session(), connector());
    int key = 1;
    stmt << "SELECT u FROM dbi_rs WHERE k = ?", Poco::Data::Keywords::use(key);
    const struct {
        int key;
        int type;
        Expect value;
    } runs[] = {{1, kInt64, Expect::i64(42)}, {2, kString, Expect::text("x")}, {3, kBlob, Expect::bin(std::string(1, '\0'))}};
    for (const auto& r : runs) {
        key = r.key;
        stmt.execute();
        Poco::Data::RecordSet rs(stmt);
        RecordSetSource source(rs);
        EXPECT_EQ(source.columnType(0), r.type) << r.key;
        Slot slot;
        RecordSetToTable(nullptr, 1, rs, &slot.v, ResultSettings());
        EXPECT_TRUE(Matches(slot.cell(0, "u"), r.value)) << r.key << ": " << test::Show(slot.cell(0, "u"));
    }
}

// A statement made without NewStatement would read text and untyped columns
// the connector's way; its record set is refused rather than converted.
TEST_F(SqliteRecordSets, RecordSetsOfOtherStatementsAreRefused) {
    Poco::Data::Statement stmt(session());
    stmt << "SELECT 1 AS one";
    stmt.execute();
    Poco::Data::RecordSet rs(stmt);
    Slot slot;
    try {
        RecordSetToTable(nullptr, 1, rs, &slot.v, ResultSettings());
        ADD_FAILURE() << "converted";
    } catch (const Poco::Data::DataException& e) {
        EXPECT_EQ(e.message(), "a SQLite record set must come from a statement made by NewStatement, or its text and "
                               "untyped columns would be read inexactly");
    }
}

}  // namespace
}  // namespace dbi
