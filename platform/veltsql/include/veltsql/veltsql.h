// veltsql - the session library: opens POCO Data sessions from connection
// URLs, keeps named session pools, and tells the dialect behind a session.
//
// URL forms:
//   sqlite:<path>            sqlite::memory:
//   postgresql://user:password@host:port/dbname[?connect_timeout=N]
//   mysql://user:password@host:port/dbname[?connect_timeout=N]
//   odbc://<ODBC connection string>[;dialect=NAME]
// User and password are percent-decoded ('@', ':', '/', '?', '#', '%' and
// spaces must be encoded).  The connectors cannot carry every value: for
// PostgreSQL no value may contain a space, for MySQL none may contain ';' or
// begin or end with white space; such URLs are refused.  connect_timeout is
// the login timeout in seconds (not available for MySQL pools).  The ODBC
// string is passed on as written, without dialect=.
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
// the URL is malformed; null for a URL of no known scheme.  Sessions are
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

// The URL or connection string with every password replaced by ***.
VELTSQL_API std::string MaskSecrets(const std::string& urlOrConnectionString);

}  // namespace veltsql
