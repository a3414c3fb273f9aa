#include "connector/odbc/query_timeout.h"

#include <sqlext.h>

#include <chrono>
#include <string>

#include <Poco/String.h>
#include <fmt/format.h>

#include "connector/odbc/describe.h"

namespace dbi {
namespace {

bool IgnoresTimeoutAttribute(SQLHDBC connection) {
    const std::string dbms = OdbcDbmsName(connection);
    return Poco::icompare(dbms, "MariaDB") == 0 || Poco::icompare(dbms, "MySQL") == 0;
}

}  // namespace

OdbcQueryTimeout::OdbcQueryTimeout(SQLHDBC connection, SQLHSTMT statement, int seconds) : statement_(statement) {
    if (seconds <= 0) return;
    // A driver without the attribute runs unbounded, as it would anyway.
    SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), 0);
    if (!IgnoresTimeoutAttribute(connection)) return;
    watchdog_ = std::thread([this, seconds] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) return;
        // ODBC lets another thread cancel a statement that is executing.
        cancelled_ = SQL_SUCCEEDED(SQLCancel(statement_));
    });
}

bool OdbcQueryTimeout::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    done_.notify_one();
    if (watchdog_.joinable()) watchdog_.join();
    return cancelled_;
}

OdbcQueryTimeout::~OdbcQueryTimeout() { finish(); }

std::string QueryTimeoutMessage(int seconds, const std::string& driverText) {
    return fmt::format("the statement was cancelled: it ran past the session's query time-out of {} s "
                       "(querytimeout; 0 lets it run to its end). {}",
                       seconds, driverText);
}

}  // namespace dbi
