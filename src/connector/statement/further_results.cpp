/*
 * Reads, straight through the ODBC driver, the results an execution yields after its first,
 * turning each one that has columns into a ResultSource in the order the driver returns them.
 * Other connectors, and a statement with no driver handle, get an empty list; a driver failure
 * closes the cursor before throwing.
 */
#include "connector/statement/further_results.h"

#include <sql.h>
#include <sqlext.h>

#include <Poco/Data/ODBC/ODBCException.h>

#include "connector/odbc/odbc.h"
#include "connector/gate/poco_gate.h"

namespace dbi {
namespace {

// The exception carries the driver's diagnostics, which closing the cursor
// would clear; closed afterwards, the handle is left as a finished
// execution leaves it.
[[noreturn]] void fail_closed(SQLHSTMT h) {
    Poco::Data::ODBC::StatementException error(h);
    SQLFreeStmt(h, SQL_CLOSE);
    throw error;
}

}  // namespace

std::vector<std::unique_ptr<ResultSource>> TakeFurtherResults(Poco::Data::Statement& stmt,
                                                              const Connector& connector) {
    std::vector<std::unique_ptr<ResultSource>> sets;
    if (!connector.is_odbc()) return sets;
    Poco::Data::StatementImpl& impl = *gate::ImplOf(stmt);
    auto h = static_cast<SQLHSTMT>(gate::OdbcStatementHandleOf(impl));
    if (h == SQL_NULL_HSTMT) return sets;
    if (!stmt.done()) gate::MarkStatementDone(impl);

    // Worked out once from the DBMS name and used for every further set.
    const OdbcDriverReads reads = OdbcDriverReadsOf(connector.dbms);
    for (;;) {
        const SQLRETURN rc = SQLMoreResults(h);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) fail_closed(h);
        SQLSMALLINT columns = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(h, &columns))) fail_closed(h);
        // A result without columns, such as a row count, is passed over and the loop asks for the
        // next one.
        if (columns == 0) continue;
        try {
            sets.push_back(ReadOdbcResult(h, reads));
        } catch (...) {
            // Closed so a failed read does not leave unread rows holding the connection.
            SQLFreeStmt(h, SQL_CLOSE);
            throw;
        }
    }
    return sets;
}

}  // namespace dbi
