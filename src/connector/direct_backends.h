// Each backend's direct execution (internal to connector/*/direct.cpp).
#pragma once

#include <string>

#include <sql.h>

#include "connector/direct.h"

struct st_mysql;

namespace Poco::Data::PostgreSQL {
class SessionHandle;
}

namespace dbi {

DirectResult RunPostgresDirect(Poco::Data::PostgreSQL::SessionHandle& handle, const std::string& sql);
DirectResult RunMySqlDirect(st_mysql* mysql, const std::string& sql);
// dbms: the product the driver reports (Connector::dbms).
DirectResult RunOdbcDirect(SQLHDBC dbc, const std::string& dbms, const std::string& sql, int queryTimeout);

}  // namespace dbi
