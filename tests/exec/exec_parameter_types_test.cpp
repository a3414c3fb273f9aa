// Parameters reach the database with the types of their values: an integer
// comes back an integer, two parameters can be added, a real is not read
// as an integer, bytes and dates keep their kinds, while a text stays free
// for the database to read as the column it meets.  The same cases hold on
// every backend; on PostgreSQL (directly and through psqlODBC) the declared
// type itself is checked too.
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "script_fixture.h"

namespace dbi::test {
namespace {

struct TypeCase {
    std::string what;
    std::string call;      // the arguments of dbi_exec after db
    std::string expected;  // what print(ok(...)) shows
    // Backends whose driver shows it otherwise (an empty text: the case does
    // not run there).
    std::map<std::string, std::string> otherwise = {};
};

const char* const kSetUp = R"zs(
fresh()
ok(dbi_exec(db, "INSERT INTO dbi_bx (k, s, u, d) VALUES (?, ?, ?, ?)", {1, 2}, {"one", "two"}, {7, 5000000000}, @date(45350, 45351)))
local five = 5
local none
local bytes = "abc"
local million3 = 3000000
local thousand3 = 3000
local day = 45351
local real = 1.5
local noon = 0.5
local stamp = 45351.5
)zs";

const std::string* ExpectedOn(const TypeCase& c, const std::string& backend) {
    const auto found = c.otherwise.find(backend);
    if (found == c.otherwise.end()) return &c.expected;
    return found->second.empty() ? nullptr : &found->second;
}

std::string ScriptOf(const std::vector<TypeCase>& cases, const std::string& backend) {
    std::string body = kSetUp;
    for (const TypeCase& c : cases)
        if (ExpectedOn(c, backend)) body += "print(ok(dbi_exec(db, " + c.call + ")))\n";
    return body;
}

std::string ExpectedOf(const std::vector<TypeCase>& cases, const std::string& backend) {
    std::string out;
    for (const TypeCase& c : cases)
        if (const std::string* expected = ExpectedOn(c, backend)) out += *expected + "\n";
    return out;
}

using ParameterTypes = ScriptTest;

TEST_F(ParameterTypes, ValuesKeepTheirKindsAndTextsMeetTheirColumns) {
    const std::vector<TypeCase> cases = {
        // What the other drivers make of an expression of parameters is
        // their own: MySQL's prepared statement gives a bare marker's column
        // no type the connector can read and adds parameters as doubles,
        // MariaDB ODBC describes a bare marker as text, and SQLite ODBC
        // describes every expression as text.
        {"an integer selected", R"("SELECT ? AS a", 5)", "{{a = 5}}",
         {{"mysql", ""}, {"odbc_mysql", "{{a = \"5\"}}"}, {"odbc_sqlite", "{{a = \"5\"}}"}}},
        {"an @i32 selected", R"("SELECT ? AS a", @i32(five))", "{{a = 5}}",
         {{"mysql", ""}, {"odbc_mysql", "{{a = \"5\"}}"}, {"odbc_sqlite", "{{a = \"5\"}}"}}},
        {"two integers added", R"("SELECT ? + ? AS a", 2, 3)", "{{a = 5}}",
         {{"mysql", "{{a = 5.0}}"}, {"odbc_mysql", "{{a = 5.0}}"}, {"odbc_sqlite", "{{a = \"5\"}}"}}},
        {"a real times an integer", R"("SELECT ? * 2 AS a", 1.25)", "{{a = 2.5}}",
         {{"odbc_sqlite", "{{a = \"2.5\"}}"}}},
        {"an integer beyond 32 bits", R"("SELECT ? + 1 AS a", 5000000000)", "{{a = 5000000001}}",
         {{"mysql", "{{a = 5000000001.0}}"},
          {"odbc_mysql", "{{a = 5000000001.0}}"},
          {"odbc_sqlite", "{{a = \"5000000001\"}}"}}},
        {"@i64 values whose product needs 64 bits", R"("SELECT ? * ? AS a", @i64(million3), @i64(thousand3))",
         "{{a = 9000000000}}",
         {{"mysql", "{{a = 9000000000.0}}"},
          {"odbc_mysql", "{{a = 9000000000.0}}"},
          {"odbc_sqlite", "{{a = \"9000000000\"}}"}}},
        {"an integer against an INT column", R"("SELECT s FROM dbi_bx WHERE k = ?", 2)", "{{s = \"two\"}}"},
        {"an integer against a BIGINT column", R"("SELECT k FROM dbi_bx WHERE u = ?", 7)", "{{k = 1}}"},
        {"an integer as a function's argument", R"("SELECT substr(s, ?) AS a FROM dbi_bx WHERE k = ?", 2, 2)",
         "{{a = \"wo\"}}"},
        {"a text against an INT column", R"("SELECT s FROM dbi_bx WHERE k = ?", "2")", "{{s = \"two\"}}"},
        {"a text into an INT column", R"("UPDATE dbi_bx SET k = ? WHERE s = ?", "3", "two")", "1"},
        {"a date against a DATE column", R"("SELECT k FROM dbi_bx WHERE d = ?", @date(day))", "{{k = 3}}"},
        {"bytes measured", R"("SELECT length(?) AS a", @blob(bytes))", "{{a = 3}}",
         {{"odbc_sqlite", "{{a = \"3\"}}"}}},
        {"an untyped NULL", R"("SELECT COALESCE(?, 7) AS a", none)", "{{a = 7}}", {{"odbc_sqlite", "{{a = \"7\"}}"}}},
    };
    expectPrints(ScriptOf(cases, backend().name), ExpectedOf(cases, backend().name));
}

// What the server declares each parameter as: the value's kind, or the
// annotation's type; a list declares its elements'.
TEST_F(ParameterTypes, PostgresDeclaresEachValuesType) {
    if (!isPostgres()) GTEST_SKIP() << "the declared types are PostgreSQL's own";
    const std::vector<TypeCase> cases = {
        {"an integer", R"("SELECT pg_typeof(?)::text AS a", 5)", "{{a = \"integer\"}}"},
        {"an integer beyond 32 bits", R"("SELECT pg_typeof(?)::text AS a", 5000000000)", "{{a = \"bigint\"}}"},
        {"a 64-bit integer that fits 32 bits (read from a BIGINT column)",
         R"("SELECT pg_typeof(?)::text AS a", ok(dbi_exec(db, "SELECT u FROM dbi_bx WHERE k = 1"))[0].u)",
         "{{a = \"integer\"}}"},
        {"@i64", R"("SELECT pg_typeof(?)::text AS a", @i64(five))", "{{a = \"bigint\"}}"},
        {"@i16", R"("SELECT pg_typeof(?)::text AS a", @i16(five))", "{{a = \"smallint\"}}"},
        {"@u32", R"("SELECT pg_typeof(?)::text AS a", @u32(five))", "{{a = \"bigint\"}}"},
        {"@u64", R"("SELECT pg_typeof(?)::text AS a", @u64(five))", "{{a = \"numeric\"}}"},
        {"a real", R"("SELECT pg_typeof(?)::text AS a", 1.5)", "{{a = \"double precision\"}}"},
        {"@f32", R"("SELECT pg_typeof(?)::text AS a", @f32(real))", "{{a = \"real\"}}"},
        {"@blob", R"("SELECT pg_typeof(?)::text AS a", @blob(bytes))", "{{a = \"bytea\"}}"},
        {"@date", R"("SELECT pg_typeof(?)::text AS a", @date(day))", "{{a = \"date\"}}"},
        {"@time", R"("SELECT pg_typeof(?)::text AS a", @time(noon))", "{{a = \"time without time zone\"}}"},
        {"@datetime", R"("SELECT pg_typeof(?)::text AS a", @datetime(stamp))",
         "{{a = \"timestamp without time zone\"}}"},
        {"a NULL of @i32", R"("SELECT pg_typeof(?)::text AS a", @i32(none))", "{{a = \"integer\"}}"},
        {"a text", R"("SELECT pg_typeof(?::text)::text AS a", "x")", "{{a = \"text\"}}"},
        {"a typed marker where only a bare operand fits",
         R"("SELECT k FROM dbi_bx ORDER BY k FETCH FIRST ? ROWS ONLY", 1)", "{{k = 1}}"},
        {"a date comes back a date", R"("SELECT ? AS a", @date(day))", "{{a = 45351.0}}"},
        {"bytes come back bytes", R"("SELECT length(?) AS a", @blob(bytes))", "{{a = 3}}"},
        {"lists of reals and of integers, one beyond 32 bits",
         R"("UPDATE dbi_bx SET s = pg_typeof(?)::text || ', ' || pg_typeof(?)::text || ', ' || pg_typeof(k)::text WHERE k = ?", {1.5, 2.5}, {1, 5000000000}, {1, 2})",
         "2"},
        {"the lists' types", R"("SELECT s FROM dbi_bx ORDER BY k")",
         "{{s = \"double precision, bigint, integer\"}, {s = \"double precision, bigint, integer\"}}"},
    };
    expectPrints(ScriptOf(cases, backend().name), ExpectedOf(cases, backend().name));
}

// Integers are declared integers, which PostgreSQL does not take for a
// boolean (the script has no boolean to send): the refusal says what to
// pass instead, and both ways it names work.
TEST_F(ParameterTypes, PostgresBooleansSayWhatToPass) {
    if (!isPostgres()) GTEST_SKIP() << "the declared types are PostgreSQL's own";
    const std::string advice =
        " (integers are sent as integers, and PostgreSQL does not take one for a boolean: pass the text \"true\" "
        "or \"false\" (\"1\" and \"0\" too), or write ?::boolean in the SQL)";
    const Run run = script(R"zs(
fresh()
print(fails(dbi_exec(db, "SELECT NOT ? AS a", 1)))
print("--")
print(fails(dbi_exec(db, "SELECT k FROM dbi_bx WHERE (k > 0) = ?", 1)))
print("--")
print(ok(dbi_exec(db, "SELECT NOT ? AS a", "1"))[0].a)
print(ok(dbi_exec(db, "SELECT NOT ?::boolean AS a", 1))[0].a)
)zs");
    ASSERT_EQ(run.rc, 0) << run.err;
    std::string rest = run.out;
    for (int refusal = 0; refusal < 2; ++refusal) {
        const std::size_t end = rest.find("\n--\n");
        ASSERT_NE(end, std::string::npos) << run.out;
        const std::string message = rest.substr(0, end);
        EXPECT_TRUE(message.size() > advice.size() &&
                    message.compare(message.size() - advice.size(), advice.size(), advice) == 0)
            << message;
        rest = rest.substr(end + 4);
    }
    EXPECT_EQ(rest, "0\n0\n");
}

}  // namespace
}  // namespace dbi::test
