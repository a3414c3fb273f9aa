// A statement's query time-out on every ODBC driver.
//
// psqlODBC and the SQLite driver honour SQL_ATTR_QUERY_TIMEOUT.  MariaDB
// Connector/ODBC accepts the attribute and ignores it: a statement runs to
// its end however long that takes.  Its SQLCancel cannot stand in from
// another thread either: it unlocks the connection's mutex, which the
// executing thread holds.  So for that driver the server is told the
// limit: MariaDB's max_statement_time (MySQL's max_execution_time, which
// covers SELECTs only) is set for the one statement and put back after it.
// A statement the server stops fails with its own error, which
// QueryTimeoutMessage turns into the plug-in's message.
#pragma once

#include <sql.h>

#include <string>

namespace dbi {

class OdbcQueryTimeout {
public:
    // Sets the attribute on `statement` (seconds; 0 or less: none) and,
    // where the driver ignores it, the server's limit on `connection`.
    // Construct it right before the execution; it puts the server's limit
    // back when it goes, after the results were read.  dbms is the
    // product the driver reports (Connector::dbms).
    OdbcQueryTimeout(SQLHDBC connection, SQLHSTMT statement, int seconds, const std::string& dbms);
    ~OdbcQueryTimeout();
    OdbcQueryTimeout(const OdbcQueryTimeout&) = delete;
    OdbcQueryTimeout& operator=(const OdbcQueryTimeout&) = delete;

    // True when `driverText` reports a statement stopped at its time-out.
    bool stopped(const std::string& driverText) const;
    int seconds() const { return seconds_; }

private:
    SQLHDBC connection_;
    int seconds_;
    const char* restore_ = nullptr;  // the statement that puts the server's limit back
};

// The message of a statement stopped at its time-out, with the driver's own.
std::string QueryTimeoutMessage(int seconds, const std::string& driverText);

}  // namespace dbi
