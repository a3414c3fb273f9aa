// An ODBC statement handle on a session's connection, closed and freed
// when it goes: closed first, because psqlODBC leaks the described or
// fetched result of a handle freed while open.
#pragma once

#include <sql.h>
#include <sqlext.h>

namespace dbi {

class OdbcStatementHandle {
public:
    explicit OdbcStatementHandle(SQLHDBC dbc) {
        if (dbc == SQL_NULL_HDBC || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle_)))
            handle_ = SQL_NULL_HSTMT;
    }
    ~OdbcStatementHandle() {
        if (handle_ == SQL_NULL_HSTMT) return;
        SQLFreeStmt(handle_, SQL_CLOSE);
        SQLFreeHandle(SQL_HANDLE_STMT, handle_);
    }
    OdbcStatementHandle(const OdbcStatementHandle&) = delete;
    OdbcStatementHandle& operator=(const OdbcStatementHandle&) = delete;

    // SQL_NULL_HSTMT when the driver would not give one.
    SQLHSTMT get() const { return handle_; }

private:
    SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

}  // namespace dbi
