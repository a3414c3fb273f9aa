// The dialect behind an ODBC session, from the DBMS name its driver reports.
#include <Poco/Data/ODBC/SessionImpl.h>
#include <Poco/String.h>

#include <sql.h>
#include <sqlext.h>

#include "internal.h"
#include "veltsql/veltsql.h"

namespace veltsql {
namespace {

SQLHDBC connectionHandle(Poco::Data::Session& session) {
    if (auto* odbc = dynamic_cast<Poco::Data::ODBC::SessionImpl*>(session.impl())) return odbc->dbc().handle();
    // A pooled session wraps its implementation; the connector publishes the
    // same handle as the "handle" property.
    try {
        return Poco::AnyCast<SQLHDBC>(session.getProperty("handle"));
    } catch (const Poco::Exception&) {
        return SQL_NULL_HDBC;
    }
}

}  // namespace

std::string DialectFromDbmsName(const std::string& dbmsName) {
    static const struct {
        const char* part;
        const char* dialect;
    } known[] = {
        {"postgres", "postgresql"}, {"mysql", "mysql"},   {"mariadb", "mysql"},
        {"sqlite", "sqlite"},       {"microsoft sql server", "mssql"}, {"oracle", "oracle"},
    };
    const std::string name = Poco::toLower(Poco::trim(dbmsName));
    for (const auto& k : known)
        if (name.find(k.part) != std::string::npos) return k.dialect;
    return name;
}

namespace detail {

std::string odbcDialect(Poco::Data::Session& session) {
    const SQLHDBC dbc = connectionHandle(session);
    if (dbc == SQL_NULL_HDBC) return {};
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length))) return {};
    return DialectFromDbmsName(reinterpret_cast<const char*>(name));
}

}  // namespace detail
}  // namespace veltsql
