// dbi_exec_direct: what it runs, what it refuses, and what it answers.
#include <string>

#include <Poco/Data/Session.h>
#include <Poco/Exception.h>
#include <veltsql/veltsql.h>

#include "../result/host_values.h"
#include "direct_fixture.h"

namespace dbi::test {
namespace {

const std::string kNameUtf8 = "\xE5\x90\x8D\xE5\xAD\x97";   // 名字
const std::string kNameGbk = "\xC3\xFB\xD7\xD6";
const std::string kTableUtf8 = kNameUtf8 + "\xE8\xA1\xA8";  // 名字表
const std::string kTableGbk = kNameGbk + "\xB1\xED";

using ExecDirect = DirectTest;

#define SERVER_BACKENDS_ONLY() \
    if (backend().isSqlite()) GTEST_SKIP() << "dbi_exec_direct refuses SQLite sessions"

int64_t number(const TObject* v) { return v != nullptr ? Zorn_AsInt64(v) : -1; }

TEST_F(ExecDirect, SqliteIsRefusedWithoutTouchingTheDatabase) {
    if (!backend().isSqlite()) GTEST_SKIP() << "SQLite only";
    auto result = direct("CREATE TABLE dbi_touched (a INT)");
    EXPECT_EQ(result.rc, 1);
    EXPECT_EQ(result.status(), 1);
    EXPECT_EQ(result.message(), "dbi_exec_direct only support mysql or ODBC or postgresql.");

    auto db = veltsql::CreateSessionPtr(backend().url.c_str());
    ASSERT_TRUE(db && db->session);
    int tables = -1;
    *db->session << "SELECT count(*) FROM sqlite_master WHERE name = 'dbi_touched'", Poco::Data::Keywords::into(tables),
        Poco::Data::Keywords::now;
    EXPECT_EQ(tables, 0);
}

TEST_F(ExecDirect, CountsRowsAndDeliversEmptyResults) {
    SERVER_BACKENDS_ONLY();
    run("DROP TABLE IF EXISTS dbi_direct");
    run("CREATE TABLE dbi_direct (k INT, v INT)");
    auto inserted = run("INSERT INTO dbi_direct VALUES (1, 10), (2, 20), (3, 30)");
    EXPECT_TRUE(Matches(inserted.payload(), Expect::i32(3)));
    auto updated = run("UPDATE dbi_direct SET v = v + 1 WHERE k >= 2");
    EXPECT_TRUE(Matches(updated.payload(), Expect::i32(2)));
    auto none = run("SELECT k, v FROM dbi_direct WHERE k > 100");
    ASSERT_NE(none.payload(), nullptr);
    EXPECT_EQ(none.payload()->type, ZT_TABLE) << "a SELECT without rows gives an empty table";
    EXPECT_EQ(rows(none), 0);
    auto some = run("SELECT k, v FROM dbi_direct ORDER BY k");
    ASSERT_EQ(rows(some), 3);
    EXPECT_EQ(number(cell(some, 2, "v")), 31);
    run("DROP TABLE dbi_direct");
}

TEST_F(ExecDirect, NamesAreConvertedToGbkAndMadeUnique) {
    SERVER_BACKENDS_ONLY();
    auto result = run("SELECT 1 AS " + quoted(kNameUtf8) + ", 2 AS a, 3 AS a, 4 AS " + quoted("A"));
    ASSERT_EQ(rows(result), 1);
    EXPECT_EQ(number(cell(result, 0, kNameGbk)), 1) << TestHost::Describe(result.payload());
    EXPECT_EQ(number(cell(result, 0, "a")), 2);
    EXPECT_EQ(number(cell(result, 0, "a_1")), 3);
    EXPECT_EQ(number(cell(result, 0, "A")), 4) << "the case is left as it is";
}

// A pooled session is a decorator around the connector's session; direct
// execution reaches the client library behind it.
TEST_F(ExecDirect, RunsOnASessionTakenFromAPool) {
    SERVER_BACKENDS_ONLY();
    const std::string pool = "dbi_direct_pool_" + backend().name;
    auto made = host().call("dbi_pool", {host().str(pool), host().str(backend().url)});
    ASSERT_EQ(made.status(), 0) << made.message();
    auto taken = host().call("dbi_pool_session", {host().str(pool)});
    ASSERT_EQ(taken.status(), 0) << taken.message();
    auto result = host().call("dbi_exec_direct", {taken.payload(), host().str("SELECT 7 AS n")});
    ASSERT_EQ(result.status(), 0) << result.message();
    EXPECT_EQ(number(cell(result, 0, "n")), 7);
}

TEST_F(ExecDirect, AnSqlErrorGivesStatusOneAndTheMessage) {
    SERVER_BACKENDS_ONLY();
    auto result = direct("SELECT * FROM dbi_no_such_table");
    EXPECT_EQ(result.rc, 1);
    EXPECT_EQ(result.status(), 1);
    EXPECT_NE(result.message().find("dbi_no_such_table"), std::string::npos) << result.message();
}

// ODBC messages come in UTF-8 and go to the host in its narrow code page;
// the other connectors' messages are passed on as they are.
TEST_F(ExecDirect, OdbcMessagesAreConvertedToTheHostCodePage) {
    SERVER_BACKENDS_ONLY();
    auto result = direct("SELECT * FROM " + quoted(kTableUtf8));
    ASSERT_EQ(result.status(), 1);
    const std::string message = result.message();
    if (backend().isOdbc()) {
        EXPECT_NE(message.find(kTableGbk), std::string::npos) << message;
        EXPECT_EQ(message.find(kTableUtf8), std::string::npos) << message;
    } else {
        EXPECT_NE(message.find(kTableUtf8), std::string::npos) << message;
    }
}

// The PostgreSQL simple-query protocol runs a text of several statements;
// the first data set is delivered, and an error anywhere is reported.
TEST_F(ExecDirect, ATextOfSeveralStatementsRunsAndDeliversItsFirstDataSet) {
    if (backend().dialect != "postgresql") GTEST_SKIP() << "PostgreSQL only";
    auto result = run(
        "CREATE TEMP TABLE dbi_multi (a int); INSERT INTO dbi_multi VALUES (1), (2); "
        "SELECT a FROM dbi_multi ORDER BY a; SELECT 99 AS b");
    ASSERT_EQ(rows(result), 2) << TestHost::Describe(result.payload());
    EXPECT_EQ(number(cell(result, 0, "a")), 1);
    EXPECT_EQ(number(cell(result, 1, "a")), 2);
    EXPECT_EQ(cell(result, 0, "b"), nullptr);

    auto counted = run("UPDATE dbi_multi SET a = a + 1; UPDATE dbi_multi SET a = a + 1 WHERE a = 3");
    EXPECT_TRUE(Matches(counted.payload(), Expect::i32(3))) << "the statements' counts are added up";

    auto failed = direct("SELECT 1; SELECT * FROM dbi_no_such_table");
    EXPECT_EQ(failed.status(), 1);
    EXPECT_NE(failed.message().find("dbi_no_such_table"), std::string::npos) << failed.message();
    EXPECT_EQ(number(cell(run("SELECT 5 AS c"), 0, "c")), 5) << "the session stays usable";
}

// PREPARE is one of the statements MySQL's prepared protocol refuses (error
// 1295); direct execution takes it.
TEST_F(ExecDirect, MysqlRunsWhatThePreparedProtocolRefuses) {
    if (backend().name != "mysql") GTEST_SKIP() << "MySQL only";
    auto db = veltsql::CreateSessionPtr(backend().url.c_str());
    ASSERT_TRUE(db && db->session);
    try {
        *db->session << "PREPARE dbi_refused FROM 'SELECT 1'", Poco::Data::Keywords::now;
        FAIL() << "the prepared protocol took PREPARE";
    } catch (const Poco::Exception& e) {
        EXPECT_NE(e.displayText().find("1295"), std::string::npos) << e.displayText();
    }

    auto prepared = run("PREPARE dbi_direct_ps FROM 'SELECT 42 AS answer'");
    EXPECT_TRUE(Matches(prepared.payload(), Expect::i32(0)));
    auto executed = run("EXECUTE dbi_direct_ps");
    ASSERT_EQ(rows(executed), 1);
    EXPECT_EQ(number(cell(executed, 0, "answer")), 42);
    run("DEALLOCATE PREPARE dbi_direct_ps");
}

// SQL text for ODBC sessions is converted from default.odbc_sql_encoding.
TEST_F(ExecDirect, OdbcSqlTextIsConvertedFromTheConfiguredEncoding) {
    if (!backend().isOdbc()) GTEST_SKIP() << "ODBC only";
    const std::string length = backend().dialect == "sqlite" ? "length" : "char_length";
    const std::string ini = "[db:dbi_odbc_direct]\nurl=" + backend().url + "\n";
    DbiIni::Write(ini + "[default]\nodbc_sql_encoding=GBK\n");
    TObject* gbkSession = open("dbi_odbc_direct");  // the lookup reloads dbi.ini
    ASSERT_NE(gbkSession, nullptr);
    auto result = host().call("dbi_exec_direct", {gbkSession, host().str("SELECT " + length + "('" + kNameGbk + "') AS n")});
    EXPECT_EQ(result.status(), 0) << result.message();
    EXPECT_EQ(number(cell(result, 0, "n")), 2) << "two characters once converted to UTF-8";

    DbiIni::Write(ini + kDirectIniBase);
    ASSERT_NE(open("dbi_odbc_direct"), nullptr);
    auto utf8 = run("SELECT " + length + "('" + kNameUtf8 + "') AS n");
    EXPECT_EQ(number(cell(utf8, 0, "n")), 2) << "UTF-8 again: no conversion";
}

}  // namespace
}  // namespace dbi::test

namespace dbi::test {
namespace {

// A driver cuts the text at a NUL byte and runs what comes before it.
TEST_F(ExecDirect, ATextWithANulByteIsRefused) {
    SERVER_BACKENDS_ONLY();
    auto result = direct(std::string("SELECT 1 AS a\0; SELECT 2", 24));
    EXPECT_EQ(result.status(), 1);
    EXPECT_NE(result.message().find("NUL byte at offset 13"), std::string::npos) << result.message();
}

// libpq prints a server's notices on standard error unless told otherwise.
TEST_F(ExecDirect, ServerNoticesNeverReachTheHostsStreams) {
    if (backend().dialect != "postgresql") GTEST_SKIP() << "PostgreSQL only";
    ::testing::internal::CaptureStderr();
    auto result = direct("DO $$ BEGIN RAISE NOTICE 'dbi notice'; RAISE WARNING 'dbi warning'; END $$");
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.status(), 0) << result.message();
    EXPECT_EQ(written.find("dbi notice"), std::string::npos) << written;
    EXPECT_EQ(written.find("dbi warning"), std::string::npos) << written;
}

TEST_F(ExecDirect, MySqlSaysItRunsOneStatementPerCall) {
    if (backend().name != "mysql") GTEST_SKIP() << "MySQL only";
    auto result = direct("SELECT 1; SELECT 2");
    EXPECT_EQ(result.status(), 1);
    EXPECT_NE(result.message().find("one statement per call"), std::string::npos) << result.message();
    for (const char* single : {"SELEC 1", "SELEC 'a;b' -- ; c"}) {
        auto typo = direct(single);
        EXPECT_EQ(typo.status(), 1);
        EXPECT_EQ(typo.message().find("one statement per call"), std::string::npos) << typo.message();
    }
}

}  // namespace
}  // namespace dbi::test

namespace dbi::test {
namespace {

// A statement that runs past the session's query time-out is stopped and
// reported, instead of holding the script until it ends: psqlODBC honours
// the statement attribute; MariaDB's driver ignores it, and the server is
// given the limit for the statement.
TEST_F(ExecDirect, OdbcHonoursTheQueryTimeout) {
    const std::string name = backend().name;
    if (name != "odbc_postgresql" && name != "odbc_mysql") GTEST_SKIP() << "psqlODBC and MariaDB ODBC";
    const std::string slow = name == "odbc_postgresql" ? "SELECT pg_sleep(5)"
                                                       : "SELECT SLEEP(5)";
    ASSERT_TRUE(host().setMember(handle_, "querytimeout", host().integer(1)));
    auto result = direct(slow);
    EXPECT_EQ(result.status(), 1) << TestHost::Describe(result.payload());
    // The plug-in's own words, not the driver's ("canceling statement..."):
    // they say which setting stopped it.
    EXPECT_EQ(result.message().rfind("the statement was cancelled: it ran past the session's query time-out of 1 s "
                                     "(querytimeout; 0 lets it run to its end). ",
                                     0),
              0u)
        << result.message();
    ASSERT_TRUE(host().setMember(handle_, "querytimeout", host().integer(0)));
    // Longer than the time-out was: the limit went with its statement.
    const std::string longer = name == "odbc_postgresql" ? "SELECT 1 AS one FROM pg_sleep(1.5)" : "SELECT SLEEP(1.5) AS one";
    auto after = direct(longer);
    EXPECT_EQ(after.status(), 0) << "the session stays usable, without the limit: " << after.message();
    ASSERT_TRUE(host().setMember(handle_, "querytimeout", host().integer(30)));
    EXPECT_EQ(direct("SELECT 2 AS two").status(), 0) << "a statement within its time-out runs";
}

}  // namespace
}  // namespace dbi::test
