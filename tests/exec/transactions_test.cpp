// dbi_trans_begin, dbi_commit and dbi_rollback on every backend, each
// checked by what another session sees afterwards.
#include <string>
#include <vector>

#include <zorn.h>

#include "direct_fixture.h"

namespace dbi::test {
namespace {

const std::string kRolledBack =
    "the transaction was rolled back because a statement inside it failed; nothing of it was committed, run it "
    "again";

class Transactions : public DirectTest {
protected:
    void SetUp() override {
        DirectTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        exec(handle_, "DROP TABLE IF EXISTS dbi_trans");
        exec(handle_, "CREATE TABLE dbi_trans (k INT)");
    }

    TestHost::CallResult exec(TObject* handle, const std::string& sql) {
        auto result = host().call("dbi_exec", {handle, host().str(sql)});
        EXPECT_EQ(result.rc, 1);
        EXPECT_EQ(result.status(), 0) << sql << ": " << result.message();
        return result;
    }
    // A failed statement aborts the transaction it is in: PostgreSQL does
    // so; psqlODBC by default undoes the failed statement alone (see
    // EveryRollbackLevelOfPsqlOdbcIsToldApart for its other settings).
    bool failureAbortsTransaction() const { return backend().name == "postgresql"; }

    TestHost::CallResult call(const char* function, TObject* handle) { return host().call(function, {handle}); }

    void begin(TObject* handle) {
        auto begun = call("dbi_trans_begin", handle);
        ASSERT_EQ(begun.rc, 1);
        ASSERT_EQ(begun.status(), 0) << begun.message();
        ASSERT_EQ(TestHost::Describe(begun.payload()), "1");
    }

    // Committed rows, as another session sees them.
    int64_t committedRows() {
        TObject* other = open(backend().url);
        if (other == nullptr) return -1;
        auto counted = host().call("dbi_exec", {other, host().str("SELECT count(*) AS n FROM dbi_trans")});
        host().call("dbi_close", {other});
        TObject* n = cell(counted, 0, "n");
        return n != nullptr ? Zorn_AsInt64(n) : -1;
    }
};

// ODBC sessions open in auto-commit mode and begin from it; a script may
// also have switched to manual-commit mode first.
TEST_F(Transactions, RollbackLeavesNothingAndCommitKeepsTheRows) {
    const struct {
        const char* end;
        bool manualCommit;
        int64_t kept;
    } cases[] = {{"dbi_rollback", false, 0}, {"dbi_commit", false, 2}, {"dbi_rollback", true, 0}, {"dbi_commit", true, 2}};
    for (const auto& c : cases) {
        if (c.manualCommit && !backend().isOdbc()) continue;
        SCOPED_TRACE(std::string(c.end) + (c.manualCommit ? " in manual-commit mode" : ""));
        exec(handle_, "DELETE FROM dbi_trans");
        if (c.manualCommit) {
            ASSERT_TRUE(host().setMember(handle_, "autocommit", host().integer(0)));
        }
        begin(handle_);
        exec(handle_, "INSERT INTO dbi_trans VALUES (1)");
        exec(handle_, "INSERT INTO dbi_trans VALUES (2)");
        EXPECT_EQ(committedRows(), 0) << "nothing is visible before the end";
        auto ended = call(c.end, handle_);
        EXPECT_EQ(ended.rc, 1);
        EXPECT_EQ(ended.status(), 0) << ended.message();
        EXPECT_EQ(TestHost::Describe(ended.payload()), "1");
        EXPECT_EQ(committedRows(), c.kept);
        if (c.manualCommit) {
            ASSERT_TRUE(host().setMember(handle_, "autocommit", host().integer(1)));
        }
    }
}

// Closing a session ends what it left open without committing it: POCO's
// ODBC connector committed it.
TEST_F(Transactions, ClosingASessionCommitsNothing) {
    for (bool manualCommit : {false, true}) {
        if (manualCommit && !backend().isOdbc()) continue;
        SCOPED_TRACE(manualCommit ? "manual-commit mode, no begin" : "a begun transaction");
        TObject* other = open(backend().url);
        ASSERT_NE(other, nullptr);
        if (manualCommit) {
            ASSERT_TRUE(host().setMember(other, "autocommit", host().integer(0)));
        } else {
            begin(other);
        }
        exec(other, "INSERT INTO dbi_trans VALUES (7)");
        ASSERT_EQ(TestHost::Describe(host().call("dbi_close", {other}).value), "1");
        EXPECT_EQ(committedRows(), 0);
    }
}

TEST_F(Transactions, CommitAndRollbackWithoutBeginAnswerAsTheDataLayerDoes) {
    // SQLite's connector sends COMMIT and ROLLBACK, which SQLite refuses
    // outside a transaction; the others have nothing to end and succeed.
    const struct {
        const char* end;
        std::string sqliteMessage;
    } cases[] = {{"dbi_commit", "cannot commit - no transaction is active"},
                 {"dbi_rollback", "cannot rollback - no transaction is active"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        auto ended = call(c.end, handle_);
        EXPECT_EQ(ended.rc, 1);
        if (backend().isSqlite()) {
            EXPECT_EQ(ended.status(), -1) << "the data layer's code 0 is reported as -1";
            EXPECT_EQ(ended.message(), c.sqliteMessage);
        } else {
            EXPECT_EQ(ended.status(), 0) << ended.message();
            EXPECT_EQ(TestHost::Describe(ended.payload()), "1");
        }
    }
}

TEST_F(Transactions, AFailedStatementDecidesTheCommit) {
    begin(handle_);
    exec(handle_, "INSERT INTO dbi_trans VALUES (1)");
    auto failed = host().call("dbi_exec", {handle_, host().str("INSERT INTO dbi_no_such_table VALUES (1)")});
    ASSERT_EQ(failed.status(), 1);
    auto committed = call("dbi_commit", handle_);
    EXPECT_EQ(committed.rc, 1);
    if (failureAbortsTransaction()) {
        EXPECT_EQ(committed.status(), 1);
        EXPECT_EQ(committed.message(), kRolledBack);
        EXPECT_EQ(committedRows(), 0);
    } else {
        EXPECT_EQ(committed.status(), 0) << committed.message();
        EXPECT_EQ(committedRows(), 1) << "the failed statement alone was lost";
    }
    // The session goes on: a new transaction commits.
    begin(handle_);
    exec(handle_, "INSERT INTO dbi_trans VALUES (3)");
    auto next = call("dbi_commit", handle_);
    EXPECT_EQ(next.status(), 0) << next.message();
    EXPECT_EQ(committedRows(), failureAbortsTransaction() ? 1 : 2);
}

// psqlODBC's rollback-on-error setting decides what a failed statement
// takes with it: nothing (0, the transaction stays aborted), the whole
// transaction at once (1), or just itself (2, the driver's default).
TEST_F(Transactions, EveryRollbackLevelOfPsqlOdbcIsToldApart) {
    if (backend().name != "odbc_postgresql") GTEST_SKIP() << "psqlODBC only";
    const struct {
        const char* protocol;
        int32_t status;
        int64_t kept;
    } cases[] = {{"7.4-0", 1, 0}, {"7.4-1", 1, 0}, {"7.4-2", 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        exec(handle_, "DELETE FROM dbi_trans");
        TObject* session = open(backend().url + ";Protocol=" + c.protocol);
        ASSERT_NE(session, nullptr);
        begin(session);
        auto first = host().call("dbi_exec_direct", {session, host().str("INSERT INTO dbi_trans VALUES (1)")});
        ASSERT_EQ(first.status(), 0) << first.message();
        host().call("dbi_exec_direct", {session, host().str("INSERT INTO dbi_no_such_table VALUES (1)")});
        host().call("dbi_exec_direct", {session, host().str("INSERT INTO dbi_trans VALUES (2)")});
        auto committed = call("dbi_commit", session);
        EXPECT_EQ(committed.status(), c.status) << committed.message();
        if (c.status != 0) {
            EXPECT_EQ(committed.message(), kRolledBack);
        }
        EXPECT_EQ(committedRows(), c.kept);
        host().call("dbi_close", {session});
    }
}

// After a transaction begun in auto-commit mode the session is back in
// it: the next statement is committed at once.  A second begin inside the
// transaction is refused and leaves the first as it was.
TEST_F(Transactions, OdbcSessionsReturnToAutoCommitAfterTheTransaction) {
    if (!backend().isOdbc()) GTEST_SKIP() << "ODBC only";
    for (const char* end : {"dbi_commit", "dbi_rollback"}) {
        SCOPED_TRACE(end);
        exec(handle_, "DELETE FROM dbi_trans");
        begin(handle_);
        exec(handle_, "INSERT INTO dbi_trans VALUES (1)");
        auto again = call("dbi_trans_begin", handle_);
        EXPECT_EQ(again.status(), -1);
        EXPECT_EQ(again.message(), "Transaction in progress.");
        EXPECT_EQ(call(end, handle_).status(), 0);
        TObject* autocommit = host().member(handle_, "autocommit");
        ASSERT_NE(autocommit, nullptr);
        EXPECT_EQ(Zorn_AsInt(autocommit), 1);
        exec(handle_, "INSERT INTO dbi_trans VALUES (2)");
        EXPECT_EQ(committedRows(), std::string(end) == "dbi_commit" ? 2 : 1);
    }
}

}  // namespace
}  // namespace dbi::test
