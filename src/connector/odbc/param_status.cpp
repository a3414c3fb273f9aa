/*
 * Watch sizes a status array by the row count of the statement's first bulk binding and points the
 * ODBC statement's status and processed-count attributes at this object's storage, which the
 * driver fills during execution; the destructor detaches both. Failed then reads them.
 */
#include "connector/odbc/odbc.h"

#include <sqlext.h>

#include "connector/gate/poco_gate.h"

namespace dbi {

std::unique_ptr<OdbcParamStatus> OdbcParamStatus::Watch(Poco::Data::StatementImpl& impl) {
    auto handle = static_cast<SQLHSTMT>(gate::OdbcStatementHandleOf(impl));
    if (handle == SQL_NULL_HSTMT) return nullptr;
    std::size_t rows = 0;
    for (const auto& binding : gate::BindingsOf(impl)) {
        if (!binding->isBulk()) continue;
        rows = binding->numOfRowsHandled();
        break;
    }
    // A single row or no bulk binding gets no watch.
    if (rows <= 1) return nullptr;
    return std::unique_ptr<OdbcParamStatus>(new OdbcParamStatus(handle, rows));
}

OdbcParamStatus::OdbcParamStatus(SQLHSTMT handle, std::size_t rows)
    : handle_(handle), status_(rows, SQL_PARAM_UNUSED) {
    SQLSetStmtAttr(handle_, SQL_ATTR_PARAM_STATUS_PTR, status_.data(), 0);
    SQLSetStmtAttr(handle_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed_, 0);
}

OdbcParamStatus::~OdbcParamStatus() {
    // Detached so the driver never writes into freed storage.
    SQLSetStmtAttr(handle_, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(handle_, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
}

std::optional<ListRowFailure> OdbcParamStatus::Failed() const {
    std::size_t ran = 0;
    for (std::size_t row = 0; row < status_.size(); ++row) {
        switch (status_[row]) {
        case SQL_PARAM_SUCCESS:
        case SQL_PARAM_SUCCESS_WITH_INFO: ++ran; break;
        // Statuses success, success, error give row 2 with 2 ran.
        case SQL_PARAM_ERROR: return ListRowFailure{row, status_.size(), ran};
        default: break;
        }
    }
    // kUnset: the driver never wrote a count.
    if (processed_ == kUnset || processed_ > status_.size()) return std::nullopt;
    return ListRowFailure{std::nullopt, status_.size(), static_cast<std::size_t>(processed_)};
}

}  // namespace dbi
