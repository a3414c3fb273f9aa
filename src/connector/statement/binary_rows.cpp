/*
 * Binds lists of binary values row by row, so that an empty value is stored as a zero-length value
 * instead of NULL. BinaryRowsBinding binds rows marked in nulls as NULL, non-empty rows through
 * the connector's binder, and empty rows through a path chosen by backend. On ODBC it carries the
 * statement handle, which retarget refreshes from the new statement. AnyEmptyBinary tells a caller
 * whether this binding is needed at all.
 */
#include "connector/statement/binary_rows.h"

#include <string>

#include <Poco/Data/DataException.h>

#include "connector/gate/poco_gate.h"
#include "connector/odbc/odbc.h"
#include "connector/sqlite/sqlite.h"
#include "connector/statement/replace_bindings.h"
#include "connector/statement/rows_binding.h"

namespace dbi {
namespace {

using Poco::Data::BLOB;

void* OdbcHandleOf(Poco::Data::Statement& stmt) {
    void* odbc = gate::OdbcStatementHandleOf(*gate::ImplOf(stmt));
    // The ODBC empty-value path cannot bind without a handle, so the call fails here, before any
    // row is bound.
    if (odbc == nullptr) throw Poco::Data::BindingException("the statement has no ODBC statement handle");
    return odbc;
}

class BinaryRowsBinding : public RowsBinding<BLOB>, public NativeHandleBinding {
public:
    BinaryRowsBinding(Backend backend, void* odbcStatement, std::shared_ptr<const void> owner,
                      const std::vector<BLOB>& values, std::vector<char> nulls)
        : RowsBinding(std::move(owner), values), backend_(backend), odbc_(odbcStatement), nulls_(std::move(nulls)) {}

    void retarget(Poco::Data::Statement& to) override {
        // Only ODBC bindings hold a non-null handle; every other backend keeps null and has
        // nothing to refresh.
        if (odbc_ != nullptr) odbc_ = OdbcHandleOf(to);
    }

protected:
    void bindRow(std::size_t pos, std::size_t row, const BLOB& value) override {
        Poco::Data::AbstractBinder::Ptr binder = getBinder();
        // NULL marks are checked first, so a marked row binds NULL whatever its value. A nulls
        // vector shorter than the list, including an empty one, leaves the remaining rows
        // non-null.
        if (row < nulls_.size() && nulls_[row] != 0) {
            binder->bind(pos, Poco::Data::Keywords::null, getDirection());
        } else if (value.size() != 0) {
            binder->bind(pos, value, getDirection());
        } else {
            bindEmpty(*binder, pos);
        }
    }

private:
    void bindEmpty(Poco::Data::AbstractBinder& binder, std::size_t pos) {
        switch (backend_) {
        case Backend::SQLite: BindEmptySqliteBlob(binder, pos); break;
        case Backend::ODBC: BindEmptyOdbcBinary(odbc_, pos, emptyRoom_); break;
        default:
            // PostgreSQL and MySQL send a string as given; bytea and BLOB
            // columns store the empty one as an empty value.
            binder.bind(pos, empty_, getDirection());
            break;
        }
    }

    Backend backend_;
    void* odbc_;
    std::vector<char> nulls_;
    // Kept as a member rather than a temporary, so the string bound for empty rows lives as long
    // as the binding.
    const std::string empty_;
    OdbcEmptyBinaryRoom emptyRoom_;
};

}  // namespace

bool AnyEmptyBinary(const std::vector<BLOB>& values) {
    for (const BLOB& value : values)
        if (value.size() == 0) return true;
    return false;
}

void AddBinaryRows(Poco::Data::Statement& stmt, const Connector& connector, std::shared_ptr<const void> owner,
                   const std::vector<BLOB>& values, std::vector<char> nulls) {
    void* odbc = nullptr;
    // Only ODBC needs the handle. Fetching it now throws before the binding is added when the
    // statement has none.
    if (connector.backend == Backend::ODBC) odbc = OdbcHandleOf(stmt);
    stmt.addBind(new BinaryRowsBinding(connector.backend, odbc, std::move(owner), values, std::move(nulls)));
}

}  // namespace dbi
