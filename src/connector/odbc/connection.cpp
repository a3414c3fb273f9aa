#include <string>

#include <Poco/Data/DataException.h>
#include <Poco/Data/ODBC/ODBCException.h>

#include "connector/odbc/odbc.h"
#include "connector/odbc/statement_handle.h"

namespace dbi {
namespace {

// A custom setting (the dot makes it one) that lives until the transaction
// ends: set_config(..., true) is SET LOCAL.
constexpr const char* kMark = "SELECT set_config('dbi.transaction', 'open', true)";
constexpr const char* kReadMark = "SELECT current_setting('dbi.transaction', true)";

bool run(SQLHSTMT stmt, const char* sql) {
    return SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS));
}

}  // namespace

bool OdbcKnownBroken(SQLHDBC dbc) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    return SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE;
}

bool OdbcAlive(SQLHDBC dbc, const Connector& connector, int timeoutSeconds) {
    if (OdbcKnownBroken(dbc)) return false;
    if (!connector.is_postgres_family() && !connector.is_mysql() && !connector.is_sqlite_ci()) return true;
    OdbcStatementHandle stmt(dbc);
    if (stmt.get() == SQL_NULL_HSTMT) return false;
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)), 0);
    return run(stmt.get(), "SELECT 1");
}

// Manual-commit mode is ended by the driver.
bool OdbcRollBackManualCommit(SQLHDBC dbc) {
    SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
    SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr);
    return autocommit != SQL_AUTOCOMMIT_OFF || SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
}

// A transaction begun in SQL text under autocommit is known only to the
// database, which is told to roll back (a ROLLBACK with nothing open is
// harmless on PostgreSQL and MySQL, and an error that changes nothing
// elsewhere).
bool OdbcRollBackOpen(SQLHDBC dbc) {
    const bool ok = OdbcRollBackManualCommit(dbc);
    OdbcStatementHandle stmt(dbc);
    if (stmt.get() != SQL_NULL_HSTMT) run(stmt.get(), "ROLLBACK");
    return ok;
}

void OdbcEndTransactionOpenedInSql(SQLHDBC dbc, bool commit) {
    SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr)) ||
        autocommit == SQL_AUTOCOMMIT_OFF)
        return;
    OdbcStatementHandle stmt(dbc);
    if (stmt.get() == SQL_NULL_HSTMT) throw Poco::Data::ODBC::ConnectionException(dbc);
    if (run(stmt.get(), commit ? "COMMIT" : "ROLLBACK")) return;
    Poco::Data::ODBC::StatementException error(stmt.get());
    if (OdbcSaysNoTransaction(error.message())) return;
    throw error;
}

bool OdbcMarkTransactionBegun(SQLHDBC dbc) {
    OdbcStatementHandle stmt(dbc);
    return stmt.get() != SQL_NULL_HSTMT && run(stmt.get(), kMark);
}

// What the server says of the mark now: an aborted transaction cannot read
// it; a transaction that ended since the mark was set reads it empty; a
// session that never set it reads NULL, and then nothing is known.
bool OdbcTransactionMarkLost(SQLHDBC dbc) {
    OdbcStatementHandle stmt(dbc);
    if (stmt.get() == SQL_NULL_HSTMT) return false;
    if (!run(stmt.get(), kReadMark)) return true;
    if (!SQL_SUCCEEDED(SQLFetch(stmt.get()))) return false;
    char value[16] = {};
    SQLLEN length = 0;
    if (!SQL_SUCCEEDED(SQLGetData(stmt.get(), 1, SQL_C_CHAR, value, sizeof value, &length))) return false;
    return length != SQL_NULL_DATA && std::string(value) != "open";
}

// Sessions without the feature keep their own behaviour.
void OdbcSetUp(Poco::Data::Session& session) {
    try {
        session.setFeature("autoExtract", false);
    } catch (const Poco::Data::NotSupportedException&) {
    }
}

}  // namespace dbi
