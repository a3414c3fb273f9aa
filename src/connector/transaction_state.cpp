#include "connector/transaction_state.h"

#include <string>

#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>

#include <Poco/Data/PostgreSQL/SessionHandle.h>

#include "connector/odbc/statement_handle.h"

namespace dbi {
namespace {

// A custom setting (the dot makes it one) that lives until the transaction
// ends: set_config(..., true) is SET LOCAL.
constexpr const char* kMark = "SELECT set_config('dbi.transaction', 'open', true)";
constexpr const char* kReadMark = "SELECT current_setting('dbi.transaction', true)";

bool odbc_postgres(const Connector& connector) { return connector.is_odbc() && connector.is_postgres_family(); }

bool run(SQLHSTMT stmt, const char* sql) {
    return SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS));
}

// What the server says of the mark now: an aborted transaction cannot read
// it; a transaction that ended since the mark was set reads it empty; a
// session that never set it reads NULL, and then nothing is known.
bool odbc_mark_lost(SQLHDBC dbc) {
    OdbcStatementHandle stmt(dbc);
    if (stmt.get() == SQL_NULL_HSTMT) return false;
    if (!run(stmt.get(), kReadMark)) return true;
    if (!SQL_SUCCEEDED(SQLFetch(stmt.get()))) return false;
    char value[16] = {};
    SQLLEN length = 0;
    if (!SQL_SUCCEEDED(SQLGetData(stmt.get(), 1, SQL_C_CHAR, value, sizeof value, &length))) return false;
    return length != SQL_NULL_DATA && std::string(value) != "open";
}

bool postgres_aborted(Poco::Data::PostgreSQL::SessionHandle& handle) {
    Poco::FastMutex::ScopedLock lock(handle.mutex());
    PGconn* conn = handle;
    return conn != nullptr && PQtransactionStatus(conn) == PQTRANS_INERROR;
}

}  // namespace

bool MarkTransactionBegun(const Connector& connector) noexcept {
    try {
        if (!odbc_postgres(connector)) return true;
        OdbcStatementHandle stmt(connector.odbc());
        return stmt.get() != SQL_NULL_HSTMT && run(stmt.get(), kMark);
    } catch (...) {
        return false;
    }
}

bool TransactionLost(const Connector& connector) noexcept {
    try {
        if (connector.backend == Backend::PostgreSQL) return postgres_aborted(*connector.postgres());
        if (odbc_postgres(connector)) return odbc_mark_lost(connector.odbc());
        return false;
    } catch (...) {
        return false;
    }
}

}  // namespace dbi
