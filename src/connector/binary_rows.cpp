/*
 * Binds a column of binary values onto a Poco statement one row at a time. Rows flagged in nulls
 * bind as NULL, and empty values are bound per backend so that they arrive as empty values rather
 * than NULL. AddBinaryRows fetches the ODBC statement handle when the backend is ODBC and gives
 * the statement a new BinaryRowsBinding. bindRow, overriding RowsBinding, binds one row's value at
 * a position. AnyEmptyBinary lets a caller check whether any value is empty.
 */
#include "connector/binary_rows.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <string>

#include <Poco/Data/DataException.h>
#include <Poco/Data/SQLite/Binder.h>
#include <Poco/Data/SQLite/Utility.h>
#include <fmt/format.h>

#include "connector/poco_gate.h"
#include "connector/rows_binding.h"

namespace dbi {
namespace {

using Poco::Data::BLOB;

class BinaryRowsBinding : public RowsBinding<BLOB> {
public:
    BinaryRowsBinding(Backend backend, void* odbcStatement, std::shared_ptr<const void> owner,
                      const std::vector<BLOB>& values, std::vector<char> nulls)
        : RowsBinding(std::move(owner), values), backend_(backend), odbc_(odbcStatement), nulls_(std::move(nulls)) {}

protected:
    void bindRow(std::size_t pos, std::size_t row, const BLOB& value) override {
        Poco::Data::AbstractBinder::Ptr binder = getBinder();
        // A nulls vector shorter than the rows leaves the rows past its end non-null. Any nonzero
        // entry binds NULL.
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
        case Backend::SQLite: {
            // Only the abstract binder is at hand; a binder that is not SQLite's cannot take a
            // zero-length blob and throws.
            auto* sqlite = dynamic_cast<Poco::Data::SQLite::Binder*>(&binder);
            if (sqlite == nullptr) throw Poco::Data::BindingException("an empty binary value needs a SQLite statement");
            sqlite3_stmt* stmt = gate::SqliteBound(*sqlite);
            // The position goes to SQLite unchanged, whereas ODBC below gets pos + 1.
            const int rc = sqlite3_bind_zeroblob(stmt, static_cast<int>(pos), 0);
            if (rc != SQLITE_OK) Poco::Data::SQLite::Utility::throwException(sqlite3_db_handle(stmt), rc);
            break;
        }
        case Backend::ODBC: {
            // Kept in members because ODBC reads the bound buffers at execution, after this call
            // returns. The non-null &byte_ with length 0 marks an empty value rather than NULL.
            length_ = 0;
            const SQLRETURN rc = SQLBindParameter(static_cast<SQLHSTMT>(odbc_), static_cast<SQLUSMALLINT>(pos + 1),
                                                 SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 1, 0, &byte_, 0,
                                                 &length_);
            if (!SQL_SUCCEEDED(rc))
                throw Poco::Data::BindingException(
                    fmt::format("the driver refused an empty binary value at parameter {}", pos + 1));
            break;
        }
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
    // A member, so the string bound here stays alive as long as the binding.
    const std::string empty_;
    unsigned char byte_ = 0;  // a real buffer: a null one means NULL to the drivers
    SQLLEN length_ = 0;
};

}  // namespace

bool AnyEmptyBinary(const std::vector<BLOB>& values) {
    // True at the first empty value; an empty vector gives false.
    for (const BLOB& value : values)
        if (value.size() == 0) return true;
    return false;
}

void AddBinaryRows(Poco::Data::Statement& stmt, const Connector& connector, std::shared_ptr<const void> owner,
                   const std::vector<BLOB>& values, std::vector<char> nulls) {
    void* odbc = nullptr;
    if (connector.backend == Backend::ODBC) {
        // Fetched once, up front, so a missing handle fails before any binding is added.
        odbc = gate::OdbcStatementHandleOf(*gate::ImplOf(stmt));
        if (odbc == nullptr) throw Poco::Data::BindingException("the statement has no ODBC statement handle");
    }
    // The statement takes ownership of the new binding through Poco's binding pointer.
    stmt.addBind(new BinaryRowsBinding(connector.backend, odbc, std::move(owner), values, std::move(nulls)));
}

}  // namespace dbi
