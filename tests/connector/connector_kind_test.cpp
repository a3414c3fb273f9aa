// What a connector is, answered by Connector alone: from the dialect when
// there is no session, from the connector name of a real one; and what a
// URL's connector needs before a session of it is open.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <veltsql/veltsql.h>

#include "connector/connector.h"
#include "connector/connection/url_amendment.h"
#include "connector/connection/url_rules.h"

namespace dbi {
namespace {

// Without a data-access session only the dialect speaks.
TEST(ConnectorKind, FollowsTheDialect) {
    struct Case {
        const char* dialect;
        bool mysql, postgres, mysql_ci, sqlite_ci, oracle_ci, mssql_ci, freetds_ci, postgres_ci, rewrite;
    };
    const std::vector<Case> cases = {
        {"mysql", true, false, true, false, false, false, false, false, true},
        {"MySQL", false, false, true, false, false, false, false, false, true},
        {"postgresql", false, true, false, false, false, false, false, true, true},
        {"PostgreSQL", false, false, false, false, false, false, false, true, false},
        {"sqlite", false, false, false, true, false, false, false, false, false},
        {"oracle", false, false, false, false, true, false, false, false, false},
        {"MSSQL", false, false, false, false, false, true, false, false, true},
        {"freetds", false, false, false, false, false, false, true, false, true},
        {"mysql ", false, false, false, false, false, false, false, false, false},  // equal length required
        {"", false, false, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("dialect '") + c.dialect + "'");
        const Connector connector = ConnectorOf(nullptr, c.dialect);
        EXPECT_FALSE(connector.is_odbc());
        EXPECT_EQ(connector.is_mysql(), c.mysql);
        EXPECT_EQ(connector.is_postgres_family(), c.postgres);
        EXPECT_EQ(connector.is_mysql_ci(), c.mysql_ci);
        EXPECT_EQ(connector.is_sqlite_ci(), c.sqlite_ci);
        EXPECT_EQ(connector.is_oracle_ci(), c.oracle_ci);
        EXPECT_EQ(connector.is_mssql_ci(), c.mssql_ci);
        EXPECT_EQ(connector.is_freetds_ci(), c.freetds_ci);
        EXPECT_EQ(connector.is_postgres_ci(), c.postgres_ci);
        EXPECT_EQ(connector.needs_marker_rewrite(), c.rewrite);
        EXPECT_EQ(connector.name, "");
        // What only a session's driver asks for never follows a dialect.
        EXPECT_FALSE(connector.can.messages_in_utf8);
        EXPECT_FALSE(connector.can.sql_in_configured_encoding);
        EXPECT_EQ(AmendedUrl(connector, "odbc://DSN=x"), "");
    }
}

TEST(ConnectorKind, ReadsTheConnectorNameOfARealSession) {
    veltsql::DBSessionPtr opened = veltsql::CreateSessionPtr("sqlite::memory:");
    ASSERT_TRUE(opened && opened->session);
    // Only the connector name is left to tell.
    const Connector connector = ConnectorOf(opened->session.get(), std::string());
    EXPECT_EQ(connector.name, "sqlite");
    EXPECT_EQ(connector.backend, Backend::SQLite);
    EXPECT_TRUE(connector.is_sqlite_ci());
    EXPECT_FALSE(connector.is_odbc());
    EXPECT_FALSE(connector.is_postgres_ci());
    EXPECT_FALSE(connector.needs_marker_rewrite());
    EXPECT_FALSE(connector.can.bulk_binding);
    EXPECT_FALSE(connector.can.messages_in_utf8);
    opened->session->setFeature("bulk", true);
    EXPECT_TRUE(ConnectorOf(opened->session.get(), std::string()).can.bulk_binding);
}

TEST(ConnectorKind, NothingHoldsForNoSession) {
    const Connector none = ConnectorOf(nullptr, std::string());
    EXPECT_EQ(none.backend, Backend::Other);
    EXPECT_FALSE(none.is_odbc());
    EXPECT_FALSE(none.is_mysql_ci());
    EXPECT_FALSE(none.needs_marker_rewrite());
    EXPECT_FALSE(none.can.bulk_binding);
    EXPECT_FALSE(none.can.native_direct);
    EXPECT_FALSE(none.can.messages_in_utf8);
}

// ODBC URLs, whatever the letter case of their scheme, connect one at a
// time and have UTF-8 messages; only they can lack the SQLite driver's
// BigInt option.
TEST(UrlRules, FollowTheUrlsConnector) {
    const struct {
        const char* url;
        bool odbc;
        bool may_amend;
    } cases[] = {
        {"odbc://DSN=shop;UID=app;PWD=s3cret", true, true},
        {"ODBC://DSN=x", true, true},
        {"odbc://DSN=x;BigInt=0", true, false},
        {"postgresql://app:s3cret@127.0.0.1:5432/shop", false, false},
        {"odbcx://DSN=x", false, false},
        {"sqlite::memory:", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const UrlRules rules = RulesOfUrl(c.url);
        EXPECT_EQ(rules.connect_one_at_a_time, c.odbc);
        EXPECT_EQ(rules.messages_in_utf8, c.odbc);
        EXPECT_EQ(UrlMayNeedAmending(c.url), c.may_amend);
    }
}

}  // namespace
}  // namespace dbi
