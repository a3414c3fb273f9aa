/*
 * Binds a list of texts to a SQLite statement in place, one text per row, and clears SQLite's
 * parameters after a run. TextRowsBinding gives each row's bytes to sqlite3_bind_text without a
 * copy and reaches the raw statement through the connector's current binder, which it caches until
 * that binder changes. ReleaseSqliteTextRows is meant to follow each execution, so that SQLite
 * holds no pointer into the list afterwards.
 */
#include "connector/sqlite/sqlite.h"

#include <sqlite3.h>

#include <Poco/Data/DataException.h>
#include <Poco/Data/SQLite/Binder.h>
#include <Poco/Data/SQLite/SQLiteStatementImpl.h>
#include <Poco/Data/SQLite/Utility.h>

#include "connector/gate/poco_gate.h"
#include "connector/statement/rows_binding.h"

namespace dbi {
namespace {

class TextRowsBinding : public RowsBinding<std::string> {
public:
    using RowsBinding::RowsBinding;

protected:
    void bindRow(std::size_t pos, std::size_t, const std::string& text) override {
        sqlite3_stmt* stmt = statement();
        const int rc =
            sqlite3_bind_text(stmt, static_cast<int>(pos), text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        // A failed bind raises the connector's own exception for this code and database handle.
        if (rc != SQLITE_OK) Poco::Data::SQLite::Utility::throwException(sqlite3_db_handle(stmt), rc);
    }

private:
    // The binder is replaced each time the connector prepares the next
    // statement of a text holding several.
    sqlite3_stmt* statement() {
        Poco::Data::AbstractBinder* binder = getBinder().get();
        // A changed binder pointer means a new prepared statement, so the cached stmt_ would
        // otherwise point at the previous one.
        if (binder != binder_) {
            auto* sqliteBinder = dynamic_cast<Poco::Data::SQLite::Binder*>(binder);
            if (sqliteBinder == nullptr) throw Poco::Data::BindingException("texts bound in place need a SQLite statement");
            binder_ = binder;
            stmt_ = gate::SqliteBound(*sqliteBinder);
        }
        return stmt_;
    }

    Poco::Data::AbstractBinder* binder_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

void AddSqliteTextRows(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner,
                       const std::vector<std::string>& values) {
    stmt.addBind(new TextRowsBinding(std::move(owner), values));
}

void ReleaseSqliteTextRows(Poco::Data::StatementImpl& impl) {
    bool inPlace = false;
    for (const Poco::Data::AbstractBinding::Ptr& binding : gate::BindingsOf(impl))
        inPlace = inPlace || dynamic_cast<const TextRowsBinding*>(binding.get()) != nullptr;
    // Statements without an in-place text list keep their bindings untouched.
    if (!inPlace) return;
    auto* sqlite = dynamic_cast<Poco::Data::SQLite::SQLiteStatementImpl*>(&impl);
    if (sqlite == nullptr) return;
    // sqlite3_clear_bindings resets every parameter to NULL, which drops the pointers into the
    // list.
    if (sqlite3_stmt* prepared = gate::SqlitePrepared(*sqlite)) sqlite3_clear_bindings(prepared);
}

}  // namespace dbi
