// The one preparation of SQL text every execution form takes, on each
// backend: markers rewritten where the connector needs it, literals left
// alone, NUL bytes and unreadable MySQL columns refused before anything runs.
#include <string>

#include <Poco/Data/DataException.h>
#include <Poco/Data/RecordSet.h>

#include "connector_fixture.h"
#include "exec/statement_text.h"
#include "result/record_set_source.h"

namespace dbi::test {
namespace {

using Poco::Data::Keywords::use;

class StatementTextTest : public ConnectorTest {
protected:
    void TearDown() override {
        if (db_) run("DROP TABLE IF EXISTS dbi_ct");
    }

    // Runs a text through StatementText with the given values bound in order.
    void execute(const std::string& sql, bool named, std::vector<std::string> values) {
        SessionUse in_use(shared());
        const StatementText text(in_use, sql, named);
        Poco::Data::Statement stmt = text.NewStatement(in_use);
        for (std::string& v : values) stmt, use(v);
        stmt.execute();
    }

    // The rows of dbi_ct, "s|t" each, in key order.
    std::vector<std::string> rows() {
        SessionUse in_use(shared());
        Poco::Data::Statement stmt = StatementText(in_use, "SELECT s, t FROM dbi_ct ORDER BY k", false)
                                         .NewStatement(in_use);
        stmt.execute();
        Poco::Data::RecordSet rs(stmt);
        RecordSetSource source(rs);
        std::vector<std::string> out;
        for (std::size_t r = 0; r < source.rowCount(); ++r)
            out.push_back(source.value(r, 0).convert<std::string>() + "|" + source.value(r, 1).convert<std::string>());
        return out;
    }
};

// A marker inside a literal would be counted as a parameter (and the
// literal changed); the statement would then fail or store other text.
TEST_F(StatementTextTest, MarkersInLiteralsStayText) {
    run("DROP TABLE IF EXISTS dbi_ct");
    run("CREATE TABLE dbi_ct (k INT, s VARCHAR(20), t VARCHAR(20))");
    execute("INSERT INTO dbi_ct (k, s, t) VALUES (1, '? :x', ?)", false, {"one"});
    execute("INSERT INTO dbi_ct (k, s, t) VALUES (2, ':y ?', :t)", true, {"two"});
    EXPECT_EQ(rows(), (std::vector<std::string>{"? :x|one", ":y ?|two"}));
}

TEST_F(StatementTextTest, NamedParametersAndQuestionMarksBindInTextOrder) {
    SessionUse in_use(shared());
    const StatementText text(in_use, "UPDATE dbi_ct SET s = :first, t = ? WHERE s = ':no' OR t = :first", true);
    EXPECT_EQ(text.names(), (std::vector<std::string>{"first", "first"}));
    if (backend().quirks.dollarMarkers)
        EXPECT_EQ(text.sql(), "UPDATE dbi_ct SET s = $1, t = $2 WHERE s = ':no' OR t = $3");
    else
        EXPECT_EQ(text.sql(), "UPDATE dbi_ct SET s = ? , t = ? WHERE s = ':no' OR t = ? ");
}

TEST_F(StatementTextTest, NulBytesAreRefusedBeforeAnythingRuns) {
    SessionUse in_use(shared());
    const std::string sql("SELECT 1; DROP TABLE x\0 -- hidden", 33);
    for (bool direct : {false, true}) {
        try {
            if (direct)
                StatementText::Direct(in_use, sql);
            else
                StatementText(in_use, sql, false);
            ADD_FAILURE() << "accepted a text with a NUL byte";
        } catch (const Poco::Data::DataException& e) {
            EXPECT_NE(e.message().find("NUL byte at offset 22"), std::string::npos) << e.message();
        }
    }
}

TEST_F(StatementTextTest, MySqlColumnsTheConnectorCrashesOnAreRefused) {
    if (backend().connector != "MySQL") GTEST_SKIP() << "MySQL connector only";
    run("DROP TABLE IF EXISTS dbi_ct");
    run("CREATE TABLE dbi_ct (k INT, s LONGTEXT, t TEXT)");
    SessionUse in_use(shared());
    // Refused by the statement made from the text, on the one prepare it
    // runs, before it executes.
    try {
        Poco::Data::Statement stmt = StatementText(in_use, "SELECT s AS c FROM dbi_ct", false).NewStatement(in_use);
        stmt.execute();
        ADD_FAILURE() << "accepted a column of unbounded length";
    } catch (const Poco::Data::DataException& e) {
        EXPECT_NE(e.message().find("column c:"), std::string::npos) << e.message();
    }
}

}  // namespace
}  // namespace dbi::test

namespace dbi::test {
namespace {

// The connector counts `$n` in literals as parameters and would want a
// value for each; the text is prepared so the server reads the same
// statement with the one real parameter.
TEST_F(StatementTextTest, DollarDigitsInLiteralsAreNoParameters) {
    if (!backend().quirks.dollarMarkers) GTEST_SKIP() << "PostgreSQL's connector only";
    run("DROP TABLE IF EXISTS dbi_ct");
    run("CREATE TABLE dbi_ct (k INT, s VARCHAR(20), t VARCHAR(20))");
    execute("INSERT INTO dbi_ct (k, s, t) VALUES (1, 'costs $2', ?) -- $3", false, {"one"});
    EXPECT_EQ(rows(), (std::vector<std::string>{"costs $2|one"}));
}

}  // namespace
}  // namespace dbi::test
