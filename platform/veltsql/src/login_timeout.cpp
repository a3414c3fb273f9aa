// Opening a data-access session within its login timeout, whatever the
// connector.  The connectors differ: libpq and MariaDB's client library honour
// the timeout they are given, the SQLite connector retries a file it cannot
// open until the timeout has passed, and MariaDB's ODBC driver ignores
// SQL_ATTR_LOGIN_TIMEOUT and waits for a silent server for ever.
#include <odbcinst.h>

#include <mutex>

#include <Poco/Data/SQLite/Connector.h>
#include <Poco/String.h>

#include "internal.h"

namespace veltsql::detail {
namespace {

std::string profileString(const std::string& section, const char* key, const char* file) {
    char value[1024] = {};
    if (SQLGetPrivateProfileString(section.c_str(), key, "", value, sizeof value, file) <= 0) return {};
    return value;
}

// The driver an ODBC connection string names, directly or through its DSN,
// with the library file the driver name stands for.
std::string odbcDriverDescription(const std::string& connectionString) {
    std::string driver, dsn;
    for (const OdbcAttribute& a : splitOdbc(connectionString)) {
        const std::string key = Poco::toLower(a.key);
        if (key == "driver" && driver.empty()) driver = a.value;
        if (key == "dsn" && dsn.empty()) dsn = a.value;
    }
    if (driver.empty() && !dsn.empty()) driver = profileString(dsn, "Driver", "odbc.ini");
    if (driver.empty()) return {};
    return driver + " " + profileString(driver, "Driver", "odbcinst.ini");
}

bool isPsqlOdbcDriver(const std::string& connectionString) {
    return Poco::toLower(odbcDriverDescription(connectionString)).find("psqlodbc") != std::string::npos;
}

// psqlODBC's connect reads the process's locale name through setlocale and
// keeps the pointer while another connect on another thread sets the
// locale, which frees that name: its connects run one at a time.
std::mutex psqlOdbcConnects;

bool namesKey(const std::string& connectionString, const char* key) {
    for (const OdbcAttribute& a : splitOdbc(connectionString))
        if (Poco::icompare(a.key, key) == 0) return true;
    return false;
}

bool isMariaDbDriver(const std::string& connectionString) {
    const std::string driver = Poco::toLower(odbcDriverDescription(connectionString));
    return driver.find("maodbc") != std::string::npos || driver.find("mariadb") != std::string::npos;
}

}  // namespace

std::string odbcConnectionString(const Target& target) {
    std::string cs = target.connectionString;
    // MariaDB's driver takes its connect timeout (which also bounds the wait
    // for the server's greeting) from the connection string only.  0 means
    // no timeout to both.
    if (namesKey(cs, "CONN_TIMEOUT") || !isMariaDbDriver(cs)) return cs;
    if (!cs.empty() && Poco::trimRight(cs).back() != ';') cs += ';';
    return cs + "CONN_TIMEOUT=" + std::to_string(target.loginTimeout);
}

Poco::Data::Session openSession(const Target& target) {
    return maskingErrors(target, [&] {
        if (target.scheme == "odbc") {
            const std::string connectionString = odbcConnectionString(target);
            std::unique_lock<std::mutex> oneAtATime(psqlOdbcConnects, std::defer_lock);
            if (isPsqlOdbcDriver(connectionString)) oneAtATime.lock();
            return Poco::Data::Session(target.connectorKey, connectionString, target.loginTimeout);
        }
        if (target.scheme != "sqlite")
            return Poco::Data::Session(target.connectorKey, target.connectionString, target.loginTimeout);
        // A file that cannot be opened now will not open by waiting: one
        // attempt.  The connector also makes the login timeout the busy
        // timeout, which must stay what it would have been.
        Poco::Data::Session session(target.connectorKey, target.connectionString, 0);
        session.setLoginTimeout(target.loginTimeout);
        session.setConnectionTimeout(target.loginTimeout);
        return session;
    });
}

}  // namespace veltsql::detail
