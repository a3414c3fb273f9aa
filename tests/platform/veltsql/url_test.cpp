// URL parsing: what each URL turns into, and which URLs are refused.
#include <gtest/gtest.h>

#include <Poco/Data/DataException.h>

#include "veltsql/veltsql.h"

namespace {

struct ParseCase {
    const char* url;
    const char* connector;
    const char* connectionString;
    const char* dialect;
};

const ParseCase kParsed[] = {
    {"sqlite:/tmp/shop.db", "sqlite", "/tmp/shop.db", "sqlite"},
    {"sqlite::memory:", "sqlite", ":memory:", "sqlite"},
    {"SQLite:relative/shop.db", "sqlite", "relative/shop.db", "sqlite"},
    {"postgresql://app:s3cret@127.0.0.1:5432/shop", "postgresql",
     "host='127.0.0.1' port='5432' user='app' password='s3cret' dbname='shop'", "postgresql"},
    // Percent-decoding; an encoded ':' stays in the user name; libpq quoting.
    {"postgresql://us%3Aer:p%40ss%3Aw%27d%5C@db.example/shop", "postgresql",
     "host='db.example' user='us:er' password='p@ss:w\\'d\\\\' dbname='shop'", "postgresql"},
    {"PostgreSQL://[::1]:5433/shop?connect_timeout=5", "postgresql",
     "host='::1' port='5433' dbname='shop' connect_timeout='5'", "postgresql"},
    {"postgresql:///shop", "postgresql", "dbname='shop'", "postgresql"},
    {"postgresql://app:@h/shop", "postgresql", "host='h' user='app' password='' dbname='shop'", "postgresql"},
    {"mysql://app:s3cret@127.0.0.1:3306/shop", "mysql",
     "host=127.0.0.1;port=3306;db=shop;user=app;password=s3cret;character-set=utf8mb4;", "mysql"},
    {"mysql://app:p%3Dq%20r%27@h/shop?connect_timeout=3", "mysql", "host=h;db=shop;user=app;password=p=q r';character-set=utf8mb4;",
     "mysql"},
    {"odbc://DSN=dbi_pg;UID=u;PWD=p", "odbc", "DSN=dbi_pg;UID=u;PWD=p", ""},
    {"odbc://DSN=x;dialect=MSSQL;UID=u", "odbc", "DSN=x;UID=u", "mssql"},
    {"odbc://DSN=x;UID=u;Dialect = oracle", "odbc", "DSN=x;UID=u;", "oracle"},
    {"odbc://Driver={SQL Server};dialect={freetds};PWD={a;b}};c}", "odbc", "Driver={SQL Server};PWD={a;b}};c}",
     "freetds"},
    {"odbc://DSN=x;dialect=mssql;dialect=oracle", "odbc", "DSN=x;", "mssql"},
    // connect_timeout=, like dialect=, is the library's own and not passed on.
    {"odbc://DSN=x;connect_timeout=2;UID=u", "odbc", "DSN=x;UID=u", ""},
};

TEST(VeltsqlParseURI, SplitsKnownSchemes) {
    for (const ParseCase& c : kParsed) {
        SCOPED_TRACE(c.url);
        std::string connector, connectionString, dialect;
        ASSERT_TRUE(veltsql::ParseURI(c.url, connector, connectionString, dialect));
        EXPECT_EQ(connector, c.connector);
        EXPECT_EQ(connectionString, c.connectionString);
        EXPECT_EQ(dialect, c.dialect);
    }
}

TEST(VeltsqlParseURI, UnknownSchemesAreNotOpened) {
    for (const char* url : {"", "shop", "http://h/x", "postgres://u:p@h/db", "oracle://u:p@h/x", "C:\\data\\x.db"}) {
        SCOPED_TRACE(url);
        std::string connector, connectionString, dialect;
        EXPECT_FALSE(veltsql::ParseURI(url, connector, connectionString, dialect));
        EXPECT_EQ(veltsql::CreateSessionPtr(url), nullptr);
    }
    EXPECT_EQ(veltsql::CreateSessionPtr(nullptr), nullptr);
}

struct RefusedCase {
    const char* url;
    const char* reason;  // part of the message
    const char* secret;  // must not be in the message
};

const RefusedCase kRefused[] = {
    {"sqlite:", "no database file", ""},
    {"postgresql:/h/db", "expected postgresql://", ""},
    {"odbc://", "no ODBC connection string", ""},
    {"odbc://dialect=mysql", "no ODBC connection string", ""},
    {"odbc://DSN=x;PWD=Sesam0;dialect=", "names no dialect", "Sesam0"},
    {"postgresql://app:Ses@m0@h/db", "%40", "Ses@m0"},
    {"postgresql://app:Sesam0/x@h/db", "not a valid URL", "Sesam0"},
    {"mysql://app:Sesam0#x@h/db", "not a valid URL", "Sesam0"},
    {"postgresql://app:Sesam0%zz@h/db", "percent-encoding", "Sesam0"},
    {"postgresql://app:Ses%20am0@h/db", "containing a space", "Ses%20am0"},
    {"postgresql://my%20app:Sesam0@h/db", "user name containing a space", "Sesam0"},
    {"mysql://app:Ses%3Bam0@h/db", "containing ';'", "Ses%3Bam0"},
    {"mysql://app:%20Sesam0@h/db", "white space", "Sesam0"},
    {"postgresql://app:Sesam0@h/db?sslmode=require", "unknown parameter sslmode", "Sesam0"},
    {"mysql://app:Sesam0@h/db?connect_timeout=soon", "whole number", "Sesam0"},
    {"odbc://DSN=x;PWD=Sesam0;connect_timeout=soon", "whole number", "Sesam0"},
    // The connectors' own words for these ("bad connection string format",
    // "specify user name") would not say what to write.
    {"postgresql://", "write postgresql://user:password@host:port/dbname", ""},
    {"mysql://h/db", "write mysql://user:password@host:port/dbname", ""},
};

TEST(VeltsqlParseURI, MalformedUrlsAreRefusedWithMaskedMessages) {
    for (const RefusedCase& c : kRefused) {
        SCOPED_TRACE(c.url);
        std::string connector, connectionString, dialect;
        EXPECT_FALSE(veltsql::ParseURI(c.url, connector, connectionString, dialect));
        try {
            veltsql::CreateSessionPtr(c.url);
            ADD_FAILURE() << "no exception";
        } catch (const Poco::Data::DataException& e) {
            EXPECT_NE(e.message().find(c.reason), std::string::npos) << e.message();
            if (*c.secret) {
                EXPECT_EQ(e.message().find(c.secret), std::string::npos) << e.message();
            }
        }
    }
}

TEST(VeltsqlParseURI, UnknownSchemesSayWhatToWrite) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgres://u:p@h/db", "unknown scheme 'postgres', write postgresql://user:password@host:port/dbname"},
        {"MariaDB://u:p@h/db", "unknown scheme 'MariaDB', write mysql://user:password@host:port/dbname"},
        {"nosuchscheme://somewhere", "unknown scheme 'nosuchscheme', write sqlite:PATH, "
                                     "postgresql://user:password@host:port/dbname, "
                                     "mysql://user:password@host:port/dbname or odbc://CONNECTION-STRING"},
        // An alias without "//" is still an alias.
        {"sqlite3:/x.db", "unknown scheme 'sqlite3', write sqlite:PATH (no //)"},
        {"postgres:u@h/db", "unknown scheme 'postgres', write postgresql://user:password@host:port/dbname"},
        // Not URLs at all (a database name, a path, a name with a colon), or a
        // known scheme: nothing to advise.
        {"shop", ""}, {"notes:2024", ""}, {"C:\\data\\x.db", ""}, {"://x", ""}, {"postgresql://u:p@h/db", ""}, {"sqlite:/x.db", ""},
    };
    for (const auto& [url, advice] : cases) EXPECT_EQ(veltsql::UnknownSchemeAdvice(url), advice) << url;
}

TEST(VeltsqlDialect, FromDbmsName) {
    const std::pair<const char*, const char*> cases[] = {
        {"PostgreSQL", "postgresql"}, {"MySQL", "mysql"},   {"MariaDB", "mysql"},
        {"SQLite", "sqlite"},         {"Microsoft SQL Server", "mssql"}, {"Oracle", "oracle"},
        {"DB2/LINUXX8664", "db2/linuxx8664"}, {"", ""},
    };
    for (const auto& [name, dialect] : cases) EXPECT_EQ(veltsql::DialectFromDbmsName(name), dialect) << name;
}

}  // namespace
