// Every data set of one execution, against the real drivers: the sets that
// POCO 1.11 leaves unread behind the first come back in order, with the
// value types of direct execution, and the session and the statement stay
// usable afterwards.  Connectors with one data set per execution give none.
#include <memory>
#include <string>
#include <vector>

#include <Poco/Data/RecordSet.h>
#include <Poco/UTFString.h>
#include <Poco/UnicodeConverter.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "connector/values/column_type.h"
#include "connector/statement/execute.h"
#include "connector/statement/further_results.h"
#include "table_fixture.h"

using namespace Poco::Data::Keywords;
using ::testing::HasSubstr;

namespace dbi::test {
namespace {

using Sets = std::vector<std::unique_ptr<ResultSource>>;

// How the current backend yields several data sets from one execution:
// MariaDB from a procedure's SELECTs, psqlODBC from a text of several
// SELECTs.  Empty where one execution gives one data set.
class FurtherResults : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        several_ = connector().can.several_result_sets;
        // As dbi_session opens ODBC sessions: text is read piecewise.
        if (backend().isOdbc()) session().setFeature("autoExtract", false);
        makeTable("dbi_sets", "id INTEGER PRIMARY KEY, v INTEGER");
        run("INSERT INTO dbi_sets (id, v) VALUES (1, 10)");
        run("INSERT INTO dbi_sets (id, v) VALUES (2, 20)");
    }
    void TearDown() override {
        if (db_ && mysqlOdbc()) {
            for (const std::string& name : procedures_) run("DROP PROCEDURE IF EXISTS " + name);
        }
        TableTest::TearDown();
    }

    bool mysqlOdbc() const { return backend().name == "odbc_mysql"; }

    // The statements run in one execution: as a procedure on MariaDB, as
    // one text elsewhere.
    std::string oneExecution(const std::string& name, const std::vector<std::string>& statements) {
        std::string body;
        for (const std::string& s : statements) body += s + "; ";
        if (!mysqlOdbc()) return body.substr(0, body.size() - 2);
        run("DROP PROCEDURE IF EXISTS " + name);
        run("CREATE PROCEDURE " + name + "() BEGIN " + body + "END");
        procedures_.push_back(name);
        return "CALL " + name + "()";
    }

    std::string threeSets() {
        return oneExecution("dbi_three_sets", {"SELECT 1 AS a", "SELECT 'x' AS b, 2 AS c", "SELECT 3 AS d"});
    }

    Poco::Int64 firstCell(Poco::Data::Statement& stmt) {
        Poco::Data::RecordSet rs(stmt);
        EXPECT_EQ(rs.rowCount(), 1u);
        return rs.value(0, 0).convert<Poco::Int64>();
    }

    bool several_ = false;

private:
    std::vector<std::string> procedures_;
};

std::string text(ResultSource& set, std::size_t row, std::size_t col) {
    const Poco::Dynamic::Var v = set.value(row, col);
    if (v.type() == typeid(Poco::UTF16String)) {
        std::string utf8;
        Poco::UnicodeConverter::convert(v.extract<Poco::UTF16String>(), utf8);
        return utf8;
    }
    return v.convert<std::string>();
}

void ExpectSecondAndThird(const Sets& sets) {
    ASSERT_EQ(sets.size(), 2u);
    ResultSource& second = *sets[0];
    ASSERT_EQ(second.columnCount(), 2u);
    EXPECT_EQ(second.columnName(0), "b");
    EXPECT_EQ(second.columnName(1), "c");
    ASSERT_EQ(second.rowCount(), 1u);
    EXPECT_EQ(text(second, 0, 0), "x");
    EXPECT_EQ(second.value(0, 1).convert<Poco::Int64>(), 2);
    // The code says which type the value holds, as in direct execution.
    EXPECT_TRUE(second.columnType(1) == kInt32 || second.columnType(1) == kInt64) << second.columnType(1);
    ResultSource& third = *sets[1];
    EXPECT_EQ(third.columnName(0), "d");
    ASSERT_EQ(third.rowCount(), 1u);
    EXPECT_EQ(third.value(0, 0).convert<Poco::Int64>(), 3);
}

// With the connector's columns bound and read piecewise (dbi_session turns
// "autoExtract" off on ODBC sessions; a script may turn it on again).
TEST_F(FurtherResults, SetsAfterTheFirstComeBackInOrder) {
    // (A column of the table: SQLite's connector reads a bare literal as text.)
    const std::string sql = several_ ? threeSets() : "SELECT id AS a FROM dbi_sets WHERE id = 1";
    for (const bool autoExtract : {true, false}) {
        SCOPED_TRACE(autoExtract ? "autoExtract on" : "autoExtract off");
        if (backend().isOdbc()) session().setFeature("autoExtract", autoExtract);
        Poco::Data::Statement stmt = newStatement();
        stmt << sql;
        RunStatement(stmt, connector());
        EXPECT_EQ(firstCell(stmt), 1);
        Sets sets = TakeFurtherResults(stmt, connector());
        if (!several_) {
            EXPECT_TRUE(sets.empty());
            continue;
        }
        ExpectSecondAndThird(sets);
        // Nothing is left behind: reading again finds no more.
        EXPECT_TRUE(TakeFurtherResults(stmt, connector()).empty());
    }
}

TEST_F(FurtherResults, StatementAndSessionRunAgainAfterward) {
    if (!several_) GTEST_SKIP() << backend().name << " gives one data set per execution";
    Poco::Data::Statement stmt = newStatement();
    stmt << threeSets();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        RunStatement(stmt, connector());
        EXPECT_EQ(firstCell(stmt), 1);
        ExpectSecondAndThird(TakeFurtherResults(stmt, connector()));
    }
    Poco::Int64 v = 0;
    session() << "SELECT v FROM dbi_sets WHERE id = 2", into(v), now;
    EXPECT_EQ(v, 20);
}

TEST_F(FurtherResults, ResultsWithoutColumnsArePassedOver) {
    if (!several_) GTEST_SKIP() << backend().name << " gives one data set per execution";
    Poco::Data::Statement stmt = newStatement();
    stmt << oneExecution("dbi_sets_update",
                         {"SELECT 1 AS a", "UPDATE dbi_sets SET v = v + 1 WHERE id = 1", "SELECT v FROM dbi_sets"});
    RunStatement(stmt, connector());
    EXPECT_EQ(firstCell(stmt), 1);
    Sets sets = TakeFurtherResults(stmt, connector());
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0]->rowCount(), 2u);
    Poco::Int64 v = 0;
    session() << "SELECT v FROM dbi_sets WHERE id = 1", into(v), now;
    EXPECT_EQ(v, 11);
}

// A limit stops the statement inside its first data set; once the sets
// behind it were read, executing again must start over, not hand the
// second set's rows out as the first's.
TEST_F(FurtherResults, PausedStatementRunsAnewAfterward) {
    if (!several_) GTEST_SKIP() << backend().name << " gives one data set per execution";
    Poco::Data::Statement stmt = newStatement();
    stmt << oneExecution("dbi_sets_paused", {"SELECT id FROM dbi_sets ORDER BY id", "SELECT 30 AS d"}), limit(1);
    stmt.execute();
    ASSERT_TRUE(stmt.paused());
    Sets sets = TakeFurtherResults(stmt, connector());
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0]->value(0, 0).convert<Poco::Int64>(), 30);
    stmt.execute();
    Poco::Data::RecordSet rs(stmt);
    ASSERT_EQ(rs.rowCount(), 1u);
    EXPECT_EQ(rs.value(0, 0).convert<Poco::Int64>(), 1);
}

// A statement failing after the first data set is reported, wherever the
// driver raises it, and leaves the session usable.
TEST_F(FurtherResults, FailureInALaterSetIsReported) {
    if (!several_) GTEST_SKIP() << backend().name << " gives one data set per execution";
    const std::string failing = mysqlOdbc() ? "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'later set fails'"
                                            : "SELECT CAST('later set fails' AS INTEGER)";
    const std::string sql = oneExecution("dbi_sets_failing", {"SELECT 1 AS a", failing});
    std::string message;
    try {
        Poco::Data::Statement stmt = newStatement();
        stmt << sql;
        RunStatement(stmt, connector());
        TakeFurtherResults(stmt, connector());
    } catch (const Poco::Exception& e) {
        message = e.displayText();
    }
    EXPECT_THAT(message, HasSubstr("later set fails"));
    EXPECT_EQ(rowCount(), 2);
}

}  // namespace
}  // namespace dbi::test
