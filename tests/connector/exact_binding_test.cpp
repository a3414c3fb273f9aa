// Values that POCO 1.11's binders alter, bound by BindExact and read back
// as the server stores them.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <Poco/Data/BulkBinding.h>
#include <Poco/Data/DataException.h>
#include <Poco/UnicodeConverter.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "connector/statement/exact_binding.h"
#include "connector/statement/execute.h"
#include "table_fixture.h"

using namespace Poco::Data::Keywords;
using ::testing::HasSubstr;

namespace dbi::test {
namespace {

// Column type and the expression reading it back, by dialect.
struct Column {
    const char* type;
    const char* read;  // empty: the value cast to text
};

struct ExactCase {
    const char* name;
    std::map<std::string, Column> columns;  // by dialect
    // Binds the first value (rows == 1) or both (rows == 2, as one vector).
    std::function<void(Poco::Data::Statement&, const dbi::Connector&, int rows, bool bulk)> bindValues;
    std::vector<std::string> expected;  // read back, in row order
    const char* refusedOn = "";  // a dialect, natively or behind ODBC; the message names the value
    const char* refusal = "";
    const char* skippedOn = "";  // a dialect, with the reason in the case's name
};

template <class T>
std::function<void(Poco::Data::Statement&, const dbi::Connector&, int, bool)> Values(T first, T second) {
    return [first, second](Poco::Data::Statement& stmt, const dbi::Connector& connector, int rows, bool bulk) {
        if (rows == 1) {
            BindExact(stmt, connector, first, "v");
        } else {
            BindExact(stmt, connector, std::vector<T>{first, second}, "v", bulk);
        }
    };
}

Poco::UTF16String Wide(const std::string& utf8) {
    Poco::UTF16String wide;
    Poco::UnicodeConverter::convert(utf8, wide);
    return wide;
}

const std::string kWideSample = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac";
const std::string kWideBeyondBmp = "clef \xf0\x9d\x84\x9e";  // a surrogate pair in UTF-16

const char* const kDateTimeCase = "date-times with milliseconds, in a zone-aware column";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakChecked = true;
#else
constexpr bool kLeakChecked = false;
#endif

const std::string kTimestamp = "to_char(v, 'YYYY-MM-DD HH24:MI:SS.MS')";

const std::vector<ExactCase>& Cases() {
    static const std::vector<ExactCase> cases = {
        {"unsigned 32-bit values from 2^31",
         {{"sqlite", {"INTEGER", ""}}, {"postgresql", {"BIGINT", ""}}, {"mysql", {"INT UNSIGNED", ""}}},
         Values<Poco::UInt32>(4294967295u, 2147483648u),
         {"4294967295", "2147483648"}},
        {"unsigned 64-bit values below 2^63",
         {{"sqlite", {"INTEGER", ""}}, {"postgresql", {"BIGINT", ""}}, {"mysql", {"BIGINT UNSIGNED", ""}}},
         Values<Poco::UInt64>(9223372036854775807ull, 4294967296ull),
         {"9223372036854775807", "4294967296"}},
        {"unsigned 64-bit values from 2^63",
         {{"sqlite", {"INTEGER", ""}}, {"postgresql", {"NUMERIC(20)", ""}}, {"mysql", {"BIGINT UNSIGNED", ""}}},
         Values<Poco::UInt64>(18446744073709551615ull, 9223372036854775808ull),
         {"18446744073709551615", "9223372036854775808"},
         "sqlite",
         "18446744073709551615"},
        {kDateTimeCase,
         {{"sqlite", {"TEXT", "strftime('%Y-%m-%d %H:%M:%f', v)"}},
          {"postgresql", {"TIMESTAMPTZ", kTimestamp.c_str()}},
          {"mysql", {"DATETIME(3)", ""}}},
         Values<Poco::DateTime>(Poco::DateTime(2024, 2, 29, 13, 14, 15, 678),
                                Poco::DateTime(1999, 12, 31, 23, 59, 59, 1)),
         {"2024-02-29 13:14:15.678", "1999-12-31 23:59:59.001"}},
        {"wide text",
         {{"sqlite", {"TEXT", ""}}, {"postgresql", {"TEXT", ""}},
          {"mysql", {"VARCHAR(40) CHARACTER SET utf8mb4", ""}}},
         Values<Poco::UTF16String>(Wide(kWideSample), Wide("plain")),
         {kWideSample, "plain"}},
        {"wide text beyond the BMP (MySQL sessions talk utf8, three bytes a character, and refuse it)",
         {{"sqlite", {"TEXT", ""}}, {"postgresql", {"TEXT", ""}}, {"mysql", {"TEXT", ""}}},
         Values<Poco::UTF16String>(Wide(kWideBeyondBmp), Wide(kWideSample)),
         {kWideBeyondBmp, kWideSample},
         "",
         "",
         "mysql"},
    };
    return cases;
}

class ExactBinding : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A zone far from UTC, so that a time read as UTC shows.
        if (dialect() == "postgresql") run("SET TIME ZONE 'America/New_York'");
    }

    std::string readExpression(const Column& column) const {
        if (*column.read != '\0') return column.read;
        if (dialect() == "mysql") return "CAST(v AS CHAR)";
        if (dialect() == "postgresql") return "v::text";
        return "CAST(v AS TEXT)";
    }

    // Row 1 bound as a single value, rows 2 and 3 as one vector.
    void insertBoth(const ExactCase& c, bool bulk) {
        const std::string sql = "INSERT INTO dbi_exact (id, v) VALUES (" + markers(2) + ")";
        Poco::Data::Statement one = newStatement();
        one << sql, bind(1);
        c.bindValues(one, connector(), 1, false);
        RunStatement(one, connector());
        Poco::Data::Statement two = newStatement();
        std::vector<int> ids{2, 3};
        two << sql;
        if (bulk) {
            two, use(ids, Poco::Data::Keywords::bulk);
        } else {
            two, use(ids);
        }
        c.bindValues(two, connector(), 2, bulk);
        EXPECT_EQ(RunStatement(two, connector()), 2u);
    }

    void check(bool bulk) {
        for (const ExactCase& c : Cases()) {
            SCOPED_TRACE(c.name);
            if (dialect() == c.skippedOn) continue;
            if (bulk && kLeakChecked && dialect() == "mysql" && std::string_view(c.name) == kDateTimeCase) {
                // MariaDB's ODBC driver leaks 80 bytes per bulk execution
                // with date-times (inside libmaodbc, with plain POCO bulk
                // bindings too); the leak checker would fail the run.
                continue;
            }
            const Column& column = c.columns.at(dialect());
            makeTable("dbi_exact", std::string("id INTEGER, v ") + column.type);
            const bool refused = dialect() == c.refusedOn;
            try {
                insertBoth(c, bulk);
                EXPECT_FALSE(refused) << "not refused";
            } catch (const Poco::Data::BindingException& e) {
                EXPECT_TRUE(refused) << e.displayText();
                EXPECT_THAT(e.message(), HasSubstr(c.refusal));
                EXPECT_EQ(rowCount(), 0);
                continue;
            } catch (const Poco::Exception& e) {
                ADD_FAILURE() << e.displayText();
                continue;
            }
            std::vector<std::string> got;
            session() << "SELECT " + readExpression(column) + " FROM dbi_exact ORDER BY id", into(got), now;
            EXPECT_EQ(got, (std::vector<std::string>{c.expected[0], c.expected[0], c.expected[1]}));
        }
    }
};

TEST_F(ExactBinding, ValuesArriveExactly) { check(false); }

TEST_F(ExactBinding, BulkValuesArriveExactly) {
    if (kind() != dbi::Backend::ODBC) GTEST_SKIP() << "only ODBC's connector binds in bulk";
    check(true);
}

// The binding keeps its own copy: the caller's value may be gone by the
// time the statement runs.
TEST_F(ExactBinding, BindingOwnsItsValue) {
    makeTable("dbi_exact", std::string("id INTEGER, v ") + (dialect() == "mysql" ? "VARCHAR(40)" : "TEXT"));
    Poco::Data::Statement stmt = newStatement();
    stmt << "INSERT INTO dbi_exact (id, v) VALUES (" + markers(2) + ")", bind(1);
    {
        Poco::UTF16String text = Wide("kept");
        BindExact(stmt, connector(), text, "v");
        text = Wide("changed");
    }
    RunStatement(stmt, connector());
    std::string got;
    session() << "SELECT v FROM dbi_exact", into(got), now;
    EXPECT_EQ(got, "kept");
}

// SQLite keeps a date-time as the text it was given: the plug-in's own
// statements must read back what BindExact wrote, milliseconds included.
TEST_F(ExactBinding, SqliteDateTimeReadsBackWhole) {
    if (kind() != dbi::Backend::SQLite) GTEST_SKIP() << "SQLite alone keeps date-times as text";
    makeTable("dbi_exact", "id INTEGER, v DATETIME");
    const Poco::DateTime written(2024, 2, 29, 13, 14, 15, 678);
    Poco::Data::Statement insert = newStatement();
    insert << "INSERT INTO dbi_exact (id, v) VALUES (1, ?)";
    BindExact(insert, connector(), written, "v");
    RunStatement(insert, connector());
    Poco::DateTime read;
    Poco::Data::Statement select = newStatement();
    select << "SELECT v FROM dbi_exact", into(read);
    RunStatement(select, connector());
    EXPECT_EQ(read, written);
}

}  // namespace
}  // namespace dbi::test
