// A statement's query time-out on every ODBC driver.
//
// psqlODBC and the SQLite driver honour SQL_ATTR_QUERY_TIMEOUT.  MariaDB
// Connector/ODBC accepts the attribute and ignores it: a statement runs to
// its end however long that takes.  For that driver a watchdog thread
// cancels the statement (SQLCancel, which the driver carries out as a KILL
// QUERY from a connection of its own) once the time-out has passed.
#pragma once

#include <sql.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace dbi {

class OdbcQueryTimeout {
public:
    // Sets the attribute on `statement` (seconds; 0 or less: none) and, on a
    // driver that ignores it, starts the watchdog.  Construct it right
    // before the execution and let it go right after.
    OdbcQueryTimeout(SQLHDBC connection, SQLHSTMT statement, int seconds);
    ~OdbcQueryTimeout();
    OdbcQueryTimeout(const OdbcQueryTimeout&) = delete;
    OdbcQueryTimeout& operator=(const OdbcQueryTimeout&) = delete;

    // Stops the watchdog; true when it had cancelled the statement.
    bool finish();

private:
    SQLHSTMT statement_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool cancelled_ = false;
    std::thread watchdog_;
};

// The message of a statement cancelled at its time-out, with the driver's own.
std::string QueryTimeoutMessage(int seconds, const std::string& driverText);

}  // namespace dbi
