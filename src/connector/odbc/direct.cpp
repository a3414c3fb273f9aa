// Direct execution on ODBC: SQLExecDirect on a statement handle of the
// session's own connection; the rows are read as odbc/result_reader.h reads
// every ODBC result.
#include <sql.h>
#include <sqlext.h>

#include <Poco/Data/ODBC/ODBCException.h>

#include "connector/odbc/odbc.h"
#include "connector/odbc/statement_handle.h"

namespace dbi {
namespace {

using Poco::Data::ODBC::StatementException;

bool ok(SQLRETURN rc) { return SQL_SUCCEEDED(rc); }

}  // namespace

DirectResult RunOdbcDirect(SQLHDBC dbc, const std::string& dbms, const std::string& sql, int queryTimeout) {
    if (dbc == SQL_NULL_HDBC) throw Poco::Data::ODBC::ODBCException("not connected");
    OdbcStatementHandle stmt(dbc);
    SQLHSTMT h = stmt.get();
    if (h == SQL_NULL_HSTMT) throw Poco::Data::ODBC::ConnectionException(dbc);
    OdbcQueryTimeout timeout(dbc, h, queryTimeout, dbms);
    // The narrow call, as the connector makes it: the SQLite driver's wide
    // calls would widen UTF-8 bytes one by one.
    SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.data())),
                                 static_cast<SQLINTEGER>(sql.size()));
    if (!ok(rc) && rc != SQL_NO_DATA) {
        StatementException error(h);
        if (timeout.stopped(error.message()))
            throw Poco::Data::ODBC::ODBCException(QueryTimeoutMessage(queryTimeout, error.message()));
        throw error;
    }

    DirectResult out;
    // Every result is visited, so that an error in a later statement of the
    // text is reported and the connection is left clean.
    for (;;) {
        SQLSMALLINT columns = 0;
        if (!ok(SQLNumResultCols(h, &columns))) throw StatementException(h);
        if (columns > 0) {
            if (!out.rows) out.rows = ReadOdbcResult(h, OdbcDriverReadsOf(dbms));
        } else {
            SQLLEN count = 0;
            if (ok(SQLRowCount(h, &count)) && count > 0) out.affected += count;
        }
        rc = SQLMoreResults(h);
        if (rc == SQL_NO_DATA) break;
        if (!ok(rc)) throw StatementException(h);
    }
    return out;
}

}  // namespace dbi
