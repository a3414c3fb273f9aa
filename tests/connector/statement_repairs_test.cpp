// Repairs of POCO 1.11's statements, against the real servers: a failed
// execution neither aborts the process nor blocks the statement, bindings
// that do not line up are refused before anything runs, and PostgreSQL
// counts only real `$n` markers.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <Poco/Data/BulkBinding.h>
#include <Poco/Data/DataException.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "connector/statement/execute.h"
#include "connector/postgresql/postgresql.h"
#include "table_fixture.h"

using namespace Poco::Data::Keywords;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace dbi::test {
namespace {

class StatementRepairs : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        makeTable("dbi_conn", "id INTEGER PRIMARY KEY, v INTEGER");
    }
    std::string insertSql() { return "INSERT INTO dbi_conn (id, v) VALUES (" + markers(2) + ")"; }
    Poco::Int64 valueOf(int id) {
        Poco::Int64 v = -1;
        session() << "SELECT v FROM dbi_conn WHERE id = " + std::to_string(id), into(v), now;
        return v;
    }
};

// A statement whose execution failed after an earlier one succeeded:
// PostgreSQL freed the stored result and kept its pointer, so destroying the
// statement freed it again and aborted the process.  Each scenario runs in
// a child process that must end normally.
struct FailedAgainCase {
    const char* name;
    std::function<void(Poco::Data::Statement&, const dbi::Connector&)> fail;  // must throw
};

const FailedAgainCase kFailedAgain[] = {
    {"a per-row insert whose second row violates the key",
     [](Poco::Data::Statement& stmt, const dbi::Connector& connector) {
         std::vector<int> ids{1, 1}, values{10, 20};
         stmt, bind(ids), bind(values);
         RunStatement(stmt, connector);
     }},
    {"a prepared insert executed again with the same key",
     [](Poco::Data::Statement& stmt, const dbi::Connector& connector) {
         stmt, bind(1), bind(10);
         RunStatement(stmt, connector);
         RunStatement(stmt, connector);
     }},
};

TEST_F(StatementRepairs, FailingAfterSuccessLeavesTheProcessAlive) {
    // The child runs the test again from the start with connections of its
    // own: a connection carried across fork() is not one SQLite supports.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const FailedAgainCase& c : kFailedAgain) {
        SCOPED_TRACE(c.name);
        run("DELETE FROM dbi_conn");
        EXPECT_EXIT(
            {
                {
                    Poco::Data::Statement stmt = newStatement();
                    stmt << insertSql();
                    try {
                        c.fail(stmt, connector());
                        std::fputs("the execution did not fail\n", stderr);
                        std::_Exit(2);
                    } catch (const Poco::Exception&) {
                    }
                }
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// After an execution error, POCO 1.11 refused every later execution of the
// statement with "Statement still executing.".
TEST_F(StatementRepairs, FailedStatementRunsAgain) {
    {
        SCOPED_TRACE("a prepared insert");
        int id = 1;
        Poco::Data::Statement stmt = newStatement();
        stmt << insertSql(), use(id), bind(0);
        EXPECT_EQ(RunStatement(stmt, connector()), 1u);
        expectDuplicateKey([&] { RunStatement(stmt, connector()); });
        id = 2;
        EXPECT_EQ(RunStatement(stmt, connector()), 1u);
        EXPECT_EQ(rowCount(), 2);
    }
    {
        SCOPED_TRACE("a per-row insert");
        std::vector<int> ids{3, 3}, values{0, 0};
        Poco::Data::Statement stmt = newStatement();
        stmt << insertSql(), use(ids), use(values);
        expectDuplicateKey([&] { RunStatement(stmt, connector()); });
        ids = {4, 5};
        EXPECT_EQ(RunStatement(stmt, connector()), 2u);
        EXPECT_EQ(rowCount(), 5);
    }
}

// SQLite runs a text of several SQL statements one after the other; after a
// failure in the second of three, the next run starts again at the first,
// not at the third.
TEST_F(StatementRepairs, FailedSqliteBatchRunsAgainFromItsStart) {
    if (kind() != dbi::Backend::SQLite) GTEST_SKIP() << "SQLite's connector alone runs several SQL statements";
    run("INSERT INTO dbi_conn (id, v) VALUES (1, 0)");
    int id = 1;
    Poco::Data::Statement stmt = newStatement();
    stmt << "UPDATE dbi_conn SET v = v + 1 WHERE id = 1; INSERT INTO dbi_conn (id, v) VALUES (?, 0); "
            "UPDATE dbi_conn SET v = v + 10 WHERE id = 1",
        use(id);
    expectDuplicateKey([&] { RunStatement(stmt, connector()); });
    EXPECT_EQ(valueOf(1), 1);
    id = 2;
    RunStatement(stmt, connector());
    EXPECT_EQ(valueOf(1), 12);
    EXPECT_EQ(rowCount(), 2);
}

// Bindings that do not line up are refused before anything runs: POCO 1.11
// ran PostgreSQL and MySQL statements for the rows of the first binding
// only, and SQLite's dropped the values beyond its markers.
struct MismatchCase {
    const char* name;
    int markers;
    std::function<void(Poco::Data::Statement&)> bindAll;
    const char* message;       // part of the refusal
    bool countedByConnector;   // MySQL's connector refuses counts itself, in its own words
};

const MismatchCase kMismatches[] = {
    {"a single value beside a list of three", 2,
     [](Poco::Data::Statement& stmt) { stmt, bind(1), bind(std::vector<int>{1, 2, 3}); },
     "parameter 2 holds 3 values but parameter 1 holds 1", false},
    {"a list of three beside a single value", 2,
     [](Poco::Data::Statement& stmt) { stmt, bind(std::vector<int>{1, 2, 3}), bind(7); },
     "parameter 2 holds 1 value but parameter 1 holds 3", false},
    {"lists of two and three", 2,
     [](Poco::Data::Statement& stmt) { stmt, bind(std::vector<int>{1, 2}), bind(std::vector<int>{1, 2, 3}); },
     "parameter 2 holds 3 values but parameter 1 holds 2", false},
    {"lists emptied after binding", 2,
     [](Poco::Data::Statement& stmt) {
         static std::vector<int> ids, values;
         ids = {1};
         values = {1};
         stmt, use(ids), use(values);
         ids.clear();
         values.clear();
     },
     "parameter 1 is an empty list", false},
    {"three values for two markers", 2,
     [](Poco::Data::Statement& stmt) { stmt, bind(1), bind(2), bind(3); },
     "has 2 parameter markers but 3 values are bound", true},
    {"one value for two markers", 2, [](Poco::Data::Statement& stmt) { stmt, bind(1); },
     "has 2 parameter markers but 1 value is bound", true},
};

TEST_F(StatementRepairs, MismatchedBindingsAreRefusedBeforeRunning) {
    const bool countsHere = kind() != dbi::Backend::MySQL;
    for (const MismatchCase& c : kMismatches) {
        SCOPED_TRACE(c.name);
        run("DELETE FROM dbi_conn");
        Poco::Data::Statement stmt = newStatement();
        stmt << insertSql();
        c.bindAll(stmt);
        try {
            RunStatement(stmt, connector());
            ADD_FAILURE() << "not refused";
        } catch (const Poco::Exception& e) {
            if (!c.countedByConnector || countsHere) {
                EXPECT_THAT(e.message(), HasSubstr(c.message));
            }
        }
        EXPECT_EQ(rowCount(), 0);
    }
}

TEST_F(StatementRepairs, ListsOfOneLengthInsertEveryRow) {
    Poco::Data::Statement stmt = newStatement();
    stmt << insertSql(), bind(std::vector<int>{1, 2, 3}), bind(std::vector<int>{10, 20, 30});
    EXPECT_EQ(RunStatement(stmt, connector()), 3u);
    EXPECT_EQ(rowCount(), 3);
}

// A statement run once per row of its lists counts the rows each run
// affected, not the first run's count again (ODBC row by row) nor the
// number of rows sent (ODBC arrays).
TEST_F(StatementRepairs, ListsCountTheRowsEachRowAffected) {
    {
        Poco::Data::Statement stmt = newStatement();
        stmt << insertSql(), bind(std::vector<int>{1, 2, 3}), bind(std::vector<int>{0, 0, 0});
        RunStatement(stmt, connector());
    }
    const std::string update = "UPDATE dbi_conn SET v = v + 1 WHERE id >= " + markers(1);
    {
        SCOPED_TRACE("row by row");
        Poco::Data::Statement stmt = newStatement();
        stmt << update, bind(std::vector<int>{1, 3, 5});
        EXPECT_EQ(RunStatement(stmt, connector()), 4u);
    }
    if (connector().can.bulk_binding) {
        SCOPED_TRACE("as one array");
        Poco::Data::Statement stmt = newStatement();
        std::vector<int> ids{2, 3, 5};
        stmt << update;
        stmt.addBind(new Poco::Data::BulkBinding<std::vector<int>>(ids, static_cast<Poco::UInt32>(ids.size())));
        EXPECT_EQ(RunStatement(stmt, connector()), 3u);
    }
}

// A SQLite statement counts its markers when it compiles its first SQL
// statement: those of the later ones count too, and a mismatch is refused
// before any of them runs.
TEST_F(StatementRepairs, SqliteCountsTheMarkersOfEverySqlStatement) {
    if (kind() != dbi::Backend::SQLite) GTEST_SKIP() << "SQLite's connector alone runs several SQL statements";
    const std::string batch = "INSERT INTO dbi_conn (id, v) VALUES (?, ?); UPDATE dbi_conn SET v = ? WHERE id = ?";
    struct Case {
        const char* what;
        std::string sql;
        std::function<void(Poco::Data::Statement&)> bindAll;
        const char* refusal;  // null: runs
    };
    const Case cases[] = {
        {"too few for the second statement", batch,
         [](Poco::Data::Statement& stmt) { stmt, bind(1), bind(10), bind(11); },
         "statement has 4 parameter markers but 3 values are bound"},
        {"too many for both", batch,
         [](Poco::Data::Statement& stmt) { stmt, bind(1), bind(10), bind(11), bind(1), bind(5); },
         "statement has 4 parameter markers but 5 values are bound"},
        {"comments before the first statement", "-- first\n /* and */ " + insertSql(),
         [](Poco::Data::Statement& stmt) { stmt, bind(1); },
         "statement has 2 parameter markers but 1 value is bound"},
        {"one value for each marker", batch,
         [](Poco::Data::Statement& stmt) { stmt, bind(1), bind(10), bind(11), bind(1); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run("DELETE FROM dbi_conn");
        Poco::Data::Statement stmt = newStatement();
        stmt << c.sql;
        c.bindAll(stmt);
        if (c.refusal == nullptr) {
            RunStatement(stmt, connector());
            EXPECT_EQ(valueOf(1), 11);
            continue;
        }
        try {
            RunStatement(stmt, connector());
            ADD_FAILURE() << "not refused";
        } catch (const Poco::Exception& e) {
            EXPECT_THAT(e.message(), HasSubstr(c.refusal));
        }
        EXPECT_EQ(rowCount(), 0);
    }
}

// A SQLite statement without markers dropped every binding.
TEST_F(StatementRepairs, ValuesForATextWithoutMarkersAreRefused) {
    Poco::Data::Statement stmt = newStatement();
    stmt << "INSERT INTO dbi_conn (id, v) VALUES (1, 1)", bind(5);
    try {
        RunStatement(stmt, connector());
        ADD_FAILURE() << "not refused";
    } catch (const Poco::Exception& e) {
        // MySQL's connector counts the values itself, and says so first.
        EXPECT_THAT(e.displayText(), HasSubstr(kind() == dbi::Backend::MySQL
                                                   ? "wrong bind parameters count"
                                                   : "statement has 0 parameter markers but 1 value is bound"));
    }
    EXPECT_EQ(rowCount(), 0);
}

// POCO 1.11 counted every "$<digits>" of a PostgreSQL text as a parameter,
// also inside literals, names and comments.
struct FalseMarkerCase {
    const char* name;
    const char* sql;
    const char* expected;  // the one text column of the one row
};

const FalseMarkerCase kFalseMarkers[] = {
    {"a string constant", "SELECT '$2 costs $3' || $1::text", "$2 costs $37"},
    {"an escape constant", "SELECT E'\\'$2\\\\' || $1::text", "'$2\\7"},
    {"a dollar-quoted body", "SELECT $q$it's $2$q$ || $1::text", "it's $27"},
    {"an empty dollar tag", "SELECT $$\\$2$$ || $1::text", "\\$27"},
    {"comments", "SELECT /* $2 /* $3 */ */ $1::text -- $4\n", "7"},
    {"a quoted name", "SELECT \"a$2\" FROM (SELECT $1::text AS \"a$2\") AS t", "7"},
    {"a plain name", "SELECT a$2 FROM (SELECT $1::text AS A$2) AS t", "7"},
    {"a marker used twice", "SELECT $1::text || '$2' || $1::text", "7$27"},
};

TEST_F(StatementRepairs, PostgresTextWithFalseMarkersRuns) {
    if (kind() != dbi::Backend::PostgreSQL) GTEST_SKIP() << "PostgreSQL's connector alone counts $n markers";
    for (const FalseMarkerCase& c : kFalseMarkers) {
        SCOPED_TRACE(c.name);
        std::string got;
        Poco::Data::Statement stmt = newStatement();
        stmt << HidePostgresFalseMarkers(c.sql), bind(7), into(got);
        try {
            RunStatement(stmt, connector());
            EXPECT_EQ(got, c.expected);
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << e.displayText();
        }
    }
}

// The session's query time-out bounds a statement on every ODBC driver:
// psqlODBC cancels it itself; MariaDB's driver ignores the setting, and the
// server is given the limit for the statement.
TEST_F(StatementRepairs, OdbcStatementsStopAtTheQueryTimeout) {
    const std::string name = backend().name;
    if (name != "odbc_postgresql" && name != "odbc_mysql") GTEST_SKIP() << "psqlODBC and MariaDB ODBC";
    const std::string slow = name == "odbc_postgresql" ? "SELECT 1 FROM pg_sleep(5)" : "SELECT SLEEP(5)";
    session().setProperty("queryTimeout", 1);
    {
        Poco::Data::Statement stmt = newStatement();
        stmt << slow;
        try {
            RunStatement(stmt, connector());
            ADD_FAILURE() << "the statement ran to its end";
        } catch (const Poco::Exception& e) {
            // The plug-in's own words, not the driver's ("canceling statement..."):
            // they say which setting stopped it.
            EXPECT_THAT(e.message(), StartsWith("the statement was cancelled: it ran past the session's query "
                                                "time-out of 1 s (querytimeout; 0 lets it run to its end). "));
        }
    }
    session().setProperty("queryTimeout", 30);
    Poco::Data::Statement stmt = newStatement();
    stmt << insertSql(), bind(1), bind(2);
    EXPECT_EQ(RunStatement(stmt, connector()), 1u) << "a statement within its time-out runs";
    session().setProperty("queryTimeout", 0);
}

// SQLite's connector said its messages twice ("x: x").
TEST_F(StatementRepairs, SqliteErrorsAreSaidOnce) {
    if (kind() != dbi::Backend::SQLite) GTEST_SKIP() << "SQLite's connector";
    Poco::Data::Statement stmt = newStatement();
    stmt << "SELEC 1";
    try {
        RunStatement(stmt, connector());
        ADD_FAILURE() << "the statement ran";
    } catch (const Poco::Data::DataException& e) {
        EXPECT_EQ(e.message(), "near \"SELEC\": syntax error");
    }
}

}  // namespace
}  // namespace dbi::test
