// The client-library handles behind a data-access session.
//
// POCO 1.11 has no call for direct execution and its PostgreSQL and MySQL
// connectors always prepare; the few things the plug-in needs beyond that
// go to the connector's own client library through the session handle that
// the connector keeps.  A session taken from a pool is a decorator around
// the connector's session; it is unwrapped first (which also refuses a
// pooled session that is no longer valid, with the pool's own exception).
#pragma once

#include <sql.h>

#include <Poco/Data/Session.h>
#include <Poco/Data/SessionImpl.h>

struct pg_conn;
struct st_mysql;

namespace Poco::Data::PostgreSQL {
class SessionHandle;
}

namespace dbi {

// The connector's own session implementation (never the pool decorator).
Poco::Data::SessionImpl* ConnectorSession(Poco::Data::Session& session);

// Null when the session is of another connector.
Poco::Data::PostgreSQL::SessionHandle* PostgresHandle(Poco::Data::Session& session);
st_mysql* MySqlHandle(Poco::Data::Session& session);
// SQL_NULL_HDBC when the session is not an ODBC session.
SQLHDBC OdbcConnection(Poco::Data::Session& session);

}  // namespace dbi
