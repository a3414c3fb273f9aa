// A SQLite statement run again keeps the statement SQLite prepared for it
// (the data layer would prepare its text anew on every execution): after
// a plain run, a failed run and the end of a run under a limit, with the
// same values or values changed in their variables.  A text of several
// SQL statements still runs all of them every time, and a table changed
// under a kept statement either keeps working (same columns) or is
// refused with a message saying so, never read with the old columns.
#include <sqlite3.h>

#include <string>
#include <vector>

#include <Poco/Data/DataException.h>
#include <Poco/Data/SQLite/SQLiteStatementImpl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "connector/gate/poco_gate.h"
#include "connector/statement/execute.h"
#include "table_fixture.h"

using namespace Poco::Data::Keywords;
using ::testing::HasSubstr;

namespace dbi::test {
namespace {

constexpr const char* kChangedUnderIt = "the table changed under a prepared statement";

class SqliteRunAgain : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (kind() != dbi::Backend::SQLite)
            GTEST_SKIP() << "only SQLite's connector prepared a statement's text again on every execution";
        makeTable("dbi_again", "id INTEGER PRIMARY KEY, v INTEGER");
        run("INSERT INTO dbi_again (id, v) VALUES (1, 10), (2, 20), (3, 30)");
    }

    // The statement SQLite prepared for stmt, and how often it has run.
    static sqlite3_stmt* prepared(Poco::Data::Statement& stmt) {
        auto& impl = dynamic_cast<Poco::Data::SQLite::SQLiteStatementImpl&>(*gate::ImplOf(stmt));
        return gate::SqlitePrepared(impl);
    }
    static int runs(sqlite3_stmt* prepared) { return sqlite3_stmt_status(prepared, SQLITE_STMTSTATUS_RUN, 0); }

    std::size_t execute(Poco::Data::Statement& stmt) { return RunStatement(stmt, connector()); }
};

// Each case runs one statement three times; `between` acts before the
// second and third run, and answers SQL to run then (or nothing).  Every run must read `expected` and run on the
// statement the first run prepared.
struct RunAgainCase {
    const char* name;
    const char* sql;
    std::string (*between)(int& id);
    std::vector<std::size_t> expected;  // what each run returns
};

TEST_F(SqliteRunAgain, KeepsItsPreparedStatementOnEveryRun) {
    const RunAgainCase cases[] = {
        {"the same value", "SELECT v FROM dbi_again WHERE id >= ?", [](int&) { return std::string(); }, {3, 3, 3}},
        {"a value changed in its variable", "SELECT v FROM dbi_again WHERE id >= ?",
         [](int& id) {
             ++id;
             return std::string();
         },
         {3, 2, 1}},
        {"rows changed by another statement", "SELECT v FROM dbi_again WHERE id >= ?",
         [](int& id) { return "DELETE FROM dbi_again WHERE id = " + std::to_string(id++); }, {3, 2, 1}},
    };
    for (const RunAgainCase& c : cases) {
        SCOPED_TRACE(c.name);
        run("DELETE FROM dbi_again");
        run("INSERT INTO dbi_again (id, v) VALUES (1, 10), (2, 20), (3, 30)");
        int id = 1;
        Poco::Data::Statement stmt = newStatement();
        stmt << c.sql, use(id);
        EXPECT_EQ(execute(stmt), c.expected[0]);
        sqlite3_stmt* first = prepared(stmt);
        for (std::size_t i = 1; i < c.expected.size(); ++i) {
            const std::string sql = c.between(id);
            if (!sql.empty()) run(sql);
            EXPECT_EQ(execute(stmt), c.expected[i]) << "run " << i;
            EXPECT_EQ(prepared(stmt), first) << "run " << i << " prepared the text again";
        }
        EXPECT_EQ(runs(first), static_cast<int>(c.expected.size()));
    }
}

TEST_F(SqliteRunAgain, RunsAgainAfterAFailedRunAndAfterTheEndOfALimit) {
    int id = 1;
    Poco::Data::Statement insert = newStatement();
    insert << "INSERT INTO dbi_again (id, v) VALUES (?, 0)", use(id);
    EXPECT_THROW(execute(insert), Poco::Exception);  // id 1 is taken
    sqlite3_stmt* first = prepared(insert);
    id = 4;
    EXPECT_EQ(execute(insert), 1u);
    EXPECT_EQ(prepared(insert), first);
    EXPECT_EQ(rowCount(), 4);

    std::vector<Poco::Int64> slice;
    Poco::Data::Statement sliced = newStatement();
    sliced << "SELECT v FROM dbi_again ORDER BY id", into(slice), limit(3);
    EXPECT_EQ(execute(sliced), 3u);
    sqlite3_stmt* slicing = prepared(sliced);
    EXPECT_EQ(execute(sliced), 1u);  // the rest
    EXPECT_TRUE(sliced.done());
    slice.clear();
    EXPECT_EQ(execute(sliced), 3u);  // from the start again
    EXPECT_EQ(slice, (std::vector<Poco::Int64>{10, 20, 30}));
    EXPECT_EQ(prepared(sliced), slicing);
}

TEST_F(SqliteRunAgain, ATextOfSeveralStatementsRunsThemAllEveryTime) {
    Poco::Data::Statement stmt = newStatement();
    stmt << "INSERT INTO dbi_again (v) VALUES (1); INSERT INTO dbi_again (v) VALUES (2)";
    execute(stmt);
    execute(stmt);
    EXPECT_EQ(rowCount(), 7);
}

TEST_F(SqliteRunAgain, ATableChangedUnderItKeepsItsColumnsOrIsRefused) {
    Poco::Data::Statement same = newStatement();
    same << "SELECT * FROM dbi_again";
    EXPECT_EQ(execute(same), 3u);
    run("DROP TABLE dbi_again");
    run("CREATE TABLE dbi_again (id INTEGER PRIMARY KEY, v INTEGER)");
    run("INSERT INTO dbi_again (id, v) VALUES (7, 70)");
    EXPECT_EQ(execute(same), 1u);

    run("ALTER TABLE dbi_again ADD COLUMN w TEXT");
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            execute(same);
            ADD_FAILURE() << "attempt " << attempt << " ran with the columns the statement was prepared for";
        } catch (const Poco::Data::DataException& e) {
            EXPECT_THAT(e.message(), HasSubstr(kChangedUnderIt)) << "attempt " << attempt;
        }
    }
    Poco::Data::Statement fresh = newStatement();
    fresh << "SELECT * FROM dbi_again";
    EXPECT_EQ(execute(fresh), 1u);
}

}  // namespace
}  // namespace dbi::test
