/*
 * Asks the driver through SQLRowCount how many rows an ODBC statement without result columns
 * affected. For a bulk-bound statement it adds the counts that SQLMoreResults reaches. Both public
 * functions pass the same handle check, which gives none when there is no statement handle or
 * there are result columns.
 */
#include "connector/odbc/odbc.h"

#include <sql.h>
#include <sqlext.h>

#include "connector/gate/poco_gate.h"

namespace dbi {
namespace {

bool IsBulkBound(Poco::Data::StatementImpl& impl) {
    for (const auto& binding : gate::BindingsOf(impl))
        if (binding->isBulk()) return true;
    return false;
}

// The statement handle of an ODBC statement without result columns.
SQLHSTMT CountedHandle(Poco::Data::StatementImpl& impl) {
    auto h = static_cast<SQLHSTMT>(gate::OdbcStatementHandleOf(impl));
    if (h == SQL_NULL_HSTMT || gate::ColumnsReturnedOf(impl) != 0) return SQL_NULL_HSTMT;
    return h;
}

std::optional<std::size_t> RowsOf(SQLHSTMT h) {
    SQLLEN rows = 0;
    // A negative count, the driver's -1 for a count it cannot tell, gives none instead of wrapping
    // to a huge size.
    if (!SQL_SUCCEEDED(SQLRowCount(h, &rows)) || rows < 0) return std::nullopt;
    return static_cast<std::size_t>(rows);
}

}  // namespace

std::optional<std::size_t> OdbcRowCount(Poco::Data::StatementImpl& impl) {
    const SQLHSTMT h = CountedHandle(impl);
    if (h == SQL_NULL_HSTMT) return std::nullopt;
    return RowsOf(h);
}

std::optional<std::size_t> OdbcBulkRowCount(Poco::Data::StatementImpl& impl) {
    const SQLHSTMT h = CountedHandle(impl);
    if (h == SQL_NULL_HSTMT || !IsBulkBound(impl)) return std::nullopt;
    // Each further result holds one more parameter row's count, and one without a count adds 0:
    // counts 1, 2 and 1 total 4. The loop uses up the results, so a second call finds none of
    // them.
    std::optional<std::size_t> total = RowsOf(h);
    if (!total) return std::nullopt;
    while (SQL_SUCCEEDED(SQLMoreResults(h))) *total += RowsOf(h).value_or(0);
    return total;
}

}  // namespace dbi
