// veltsql - the session library: opens POCO Data sessions from connection
// URLs, keeps named session pools, and tells the dialect behind a session.
//
// URL forms:
//   sqlite:<path>            sqlite::memory:
//   postgresql://user:password@host:port/dbname[?connect_timeout=N]
//   mysql://user:password@host:port/dbname[?connect_timeout=N]
//   odbc://<ODBC connection string>[;dialect=NAME][;connect_timeout=N]
// User and password are percent-decoded ('@', ':', '/', '?', '#', '%' and
// spaces must be encoded).  The connectors cannot carry every value: for
// PostgreSQL no value may contain a space, for MySQL none may contain ';' or
// begin or end with white space; such URLs are refused.  connect_timeout is
// the login timeout in seconds, for sessions and pools alike; opening a
// session never waits longer on any connector, and a SQLite file that cannot
// be opened fails at once.  The ODBC string is passed on as written, without
// dialect= and connect_timeout= (MariaDB's driver also gets CONN_TIMEOUT).
// MySQL sessions talk utf8mb4.
// The dialect is the scheme for sqlite, postgresql and mysql; for ODBC it
// follows the driver's DBMS name (DialectFromDbmsName) unless the connection
// string names one with dialect=.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <Poco/Data/Session.h>
#include <Poco/Data/SessionPool.h>

#if defined(__GNUC__)
#define VELTSQL_API __attribute__((visibility("default")))
#else
#define VELTSQL_API
#endif

namespace veltsql {

// What the library hands out: a data-access session and the dialect the URL selected.
struct VELTSQL_API DBSession {
    std::shared_ptr<Poco::Data::Session> session;  // empty = unusable
    std::string dialect;                           // lower case, may be empty
};

using DBSessionPtr = std::shared_ptr<DBSession>;

// Opens a session.  An empty pointer means the URL names nothing the library
// can open; a malformed URL of a known scheme is a Poco::Data::DataException,
// and connection failures are thrown as the connector throws them, code
// kept.  No message shows a password in the clear.
VELTSQL_API DBSessionPtr CreateSessionPtr(const char* url);

// Creates a named pool.  Throws Poco::Data::SessionPoolExistsException (a
// Poco::Data::DataException) when the name is taken, and
// Poco::Data::DataException when the sizes are unusable (minimum < 0,
// maximum < 1, minimum > maximum, idle time outside 1 to 2147483 seconds) or
// the URL is malformed; null for a URL of no known scheme.  Pool sessions
// connect within the URL's connect_timeout like any other.  Sessions are
// opened on demand.  The pool lives until the process ends, or while a
// session taken from it is still open.
VELTSQL_API Poco::Data::SessionPool* CreateSessionPoolPtr(const std::string& name, const std::string& url,
                                                          int minSessions, int maxSessions, int idleSeconds);

// Takes a session from a named pool; throws Poco::Data::SessionPoolExhaustedException
// when the pool is exhausted and Poco::NotFoundException for an unknown name.
VELTSQL_API DBSessionPtr getPoolSessionPtr(const std::string& name);

// Splits a URL: connector ("sqlite", "postgresql", "mysql", "odbc"), the
// connector's connection string and the dialect (empty for ODBC without
// dialect=).  false, and never a throw, when the URL has no known scheme or
// is malformed.
VELTSQL_API bool ParseURI(const std::string& url, std::string& connector, std::string& connectionString,
                          std::string& dialect);

// The dialect for a DBMS name as ODBC drivers report it: "postgresql",
// "mysql" (MySQL, MariaDB), "sqlite", "mssql" (Microsoft SQL Server),
// "oracle", otherwise the name in lower case.
VELTSQL_API std::string DialectFromDbmsName(const std::string& dbmsName);

// The URL or connection string with every password replaced by ***, where
// it stands (a whole URL's password may hold blanks and quotes).  Other
// text is masked at every password-looking place.
VELTSQL_API std::string MaskSecrets(const std::string& urlOrConnectionString);

// message with url, and the connection string it turns into, shown masked
// wherever they stand in it; other password-looking values masked too.
// The password's text elsewhere (a user name, a word) is left alone.
VELTSQL_API std::string MaskSecretsIn(const std::string& message, const std::string& url);

// Why a URL names nothing the library can open, with what to write instead;
// empty when its scheme is known or it has none ("scheme://" or "sqlite:").
VELTSQL_API std::string UnknownSchemeAdvice(const std::string& url);

}  // namespace veltsql
