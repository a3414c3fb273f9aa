// veltsql - the session library: opens POCO Data sessions from connection
// URLs, keeps named session pools, and tells the dialect behind a session.
//
// URL forms:
//   sqlite:<path>            sqlite::memory:
//   postgresql://user:password@host:port/dbname[?connect_timeout=N]
//   mysql://user:password@host:port/dbname[?connect_timeout=N]
//   odbc://<ODBC connection string>[;dialect=NAME]
// User and password are percent-decoded.  The dialect is the scheme for
// sqlite, postgresql and mysql; for ODBC it follows the driver's DBMS name
// unless the connection string names one with dialect=.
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
// can open; connection failures are thrown as Poco::Data exceptions whose
// message never shows the password in the clear.
VELTSQL_API DBSessionPtr CreateSessionPtr(const char* url);

// Creates a named pool.  Throws Poco::Data::DataException when the name is
// taken or the sizes are unusable.  The pool lives until the process ends.
VELTSQL_API Poco::Data::SessionPool* CreateSessionPoolPtr(const std::string& name, const std::string& url,
                                                          int minSessions, int maxSessions, int idleSeconds);

// Takes a session from a named pool; throws Poco::Data::SessionPoolExhaustedException
// when the pool is exhausted and Poco::NotFoundException for an unknown name.
VELTSQL_API DBSessionPtr getPoolSessionPtr(const std::string& name);

// Splits a URL: connector ("sqlite", "postgresql", "mysql", "odbc"), the
// connector's connection string and the dialect.  false when the URL has no
// known scheme.
VELTSQL_API bool ParseURI(const std::string& url, std::string& connector, std::string& connectionString,
                          std::string& dialect);

// The URL or connection string with every password replaced by ***.
VELTSQL_API std::string MaskSecrets(const std::string& urlOrConnectionString);

}  // namespace veltsql
