#include "connector/sqlite/sqlite.h"

#include <sqlite3.h>

#include <typeinfo>

#include <Poco/Data/DataException.h>
#include <Poco/Data/SQLite/Binder.h>
#include <Poco/Data/SQLite/SQLiteStatementImpl.h>
#include <Poco/Data/SQLite/SessionImpl.h>
#include <Poco/Data/SQLite/Utility.h>
#include <Poco/Exception.h>
#include <fmt/format.h>

#include "connector/statement/binding_check.h"
#include "connector/gate/poco_gate.h"
#include "connector/sqlite/exact_extractor.h"
#include "connector/sqlite/value.h"

namespace dbi {
namespace {

class ExactSqliteStatement final : public Poco::Data::SQLite::SQLiteStatementImpl {
public:
    ExactSqliteStatement(Poco::Data::SessionImpl& session, sqlite3* db) : SQLiteStatementImpl(session, db), db_(db) {}

    // What a native run of this statement works with; nothing when its
    // session is closed (the data layer then says so).
    std::optional<SqliteNativeParts> nativeParts() {
        if (!session().isConnected()) return std::nullopt;
        return SqliteNativeParts{db_, native_, changedUnderIt_};
    }

protected:
    // POCO 1.11 resets a statement that ran to its end before running it
    // again, and its compileImpl() then finalizes the prepared statement
    // and prepares the same text anew: every execution of a statement
    // made once (a prepared statement, a cached one) paid a full
    // sqlite3_prepare_v2.  A text of one SQL statement keeps its prepared
    // statement instead: it is reset, its old values are cleared and the
    // statement's bindings bind again from the first.  A text of several
    // SQL statements is prepared part by part as the connector does.
    void compileImpl() override {
        // Its extractions were made for the columns it had: preparing the
        // text again would not remake them.
        if (changedUnderIt_) throw Poco::Data::DataException(kSqliteTableChangedUnderIt);
        sqlite3_stmt* kept = gate::SqlitePrepared(*this);
        if (kept != nullptr && reusable_ && gate::SqliteLeftover(*this) == nullptr) {
            run_again(kept);
            return;
        }
        // The connector compiles a text of several SQL statements one at a
        // time, each continuing from where the last one stopped.
        const bool first = gate::SqliteLeftover(*this) == nullptr;
        reusable_ = false;
        compile_part();
        if (!first) return;
        check_markers();
        kept = gate::SqlitePrepared(*this);
        reusable_ = kept != nullptr && !canCompile();
        if (reusable_) prepared_ = Shape(kept);
    }

private:
    // What a prepared statement's result looks like: the columns the
    // connector described when it was prepared.
    struct ColumnShape {
        std::string name;
        std::string declared;
        bool operator==(const ColumnShape& o) const { return name == o.name && declared == o.declared; }
    };
    struct ResultShape {
        std::vector<ColumnShape> columns;
        int reprepared = 0;  // SQLITE_STMTSTATUS_REPREPARE when taken
    };

    static ResultShape Shape(sqlite3_stmt* stmt) {
        ResultShape shape;
        const int count = sqlite3_column_count(stmt);
        for (int col = 0; col < count; ++col) {
            const char* name = sqlite3_column_name(stmt, col);
            const char* declared = sqlite3_column_decltype(stmt, col);
            shape.columns.push_back({name ? name : "", declared ? declared : ""});
        }
        shape.reprepared = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
        return shape;
    }

    void run_again(sqlite3_stmt* kept) {
        sqlite3_reset(kept);
        sqlite3_clear_bindings(kept);
        gate::RewindSqliteStatement(*this, bindings());
        check_markers();
        checkShape_ = true;
    }

    // SQLite prepares a statement again by itself inside sqlite3_step when
    // the schema changed since it was prepared; its columns may then differ
    // from those the data layer described and made its extractions for,
    // which would read the wrong columns.  Checked once per execution
    // that reused the statement, after its first step.
    void check_shape() {
        checkShape_ = false;
        sqlite3_stmt* stmt = gate::SqlitePrepared(*this);
        if (sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0) == prepared_.reprepared) return;
        ResultShape now = Shape(stmt);
        if (now.columns == prepared_.columns) {
            prepared_.reprepared = now.reprepared;
            return;
        }
        changedUnderIt_ = true;
        throw Poco::Data::DataException(kSqliteTableChangedUnderIt);
    }

    // The connector binds as many values as the compiled SQL statement has
    // markers and drops the rest, so the counts are compared before
    // anything is bound, from the statement just prepared.
    void check_markers() {
        const std::size_t values = BoundValueCount(bindings());
        if (values == 0) return;  // the connector refuses markers without values itself
        const std::optional<std::size_t> markers =
            SqliteMarkerCount(db_, gate::SqlitePrepared(*this), gate::SqliteLeftover(*this));
        if (markers) CheckMarkerCount(backend_name(Backend::SQLite), *markers, values);
    }

    void compile_part() {
        try {
            SQLiteStatementImpl::compileImpl();
        } catch (const Poco::NotFoundException&) {
            sqlite3_stmt* stmt = gate::SqlitePrepared(*this);
            const int columns = stmt != nullptr ? sqlite3_column_count(stmt) : 0;
            for (int col = 0; col < columns; ++col) {
                try {
                    Poco::Data::SQLite::Utility::getColumnType(stmt, static_cast<std::size_t>(col));
                } catch (const Poco::NotFoundException&) {
                    const char* name = sqlite3_column_name(stmt, col);
                    const char* declared = sqlite3_column_decltype(stmt, col);
                    throw Poco::Data::DataException(fmt::format(
                        "column {}: the SQLite connector does not know the declared type {}; select it CAST to "
                        "INTEGER, REAL, TEXT or BLOB",
                        name ? name : "?", declared ? declared : "?"));
                }
            }
            throw;
        }
    }

protected:
    // Every extraction reads through the extractor returned here; the
    // connector makes a new prepared statement per compiled SQL text.
    Poco::Data::AbstractExtraction::ExtractorPtr extractor() override {
        sqlite3_stmt* stmt = gate::SqlitePrepared(*this);
        if (!exact_ || exact_->stmt() != stmt) exact_ = new ExactExtractor(stmt);
        return exact_;
    }

    // The connector clears the NULL flags its own extractor caches per row;
    // this one's are cleared alike.
    bool hasNext() override {
        const bool more = SQLiteStatementImpl::hasNext();
        if (checkShape_) check_shape();
        if (exact_) exact_->reset();
        return more;
    }

private:
    sqlite3* db_;
    Poco::SharedPtr<ExactExtractor> exact_;
    bool reusable_ = false;    // the prepared statement holds the whole text
    bool checkShape_ = false;  // this execution reused it: check after the first step
    ResultShape prepared_;
    bool changedUnderIt_ = false;  // refused for good: its columns changed (on either path)
    SqliteNativeStatementPtr native_;  // its own prepared statement for native runs
};

}  // namespace

Poco::Data::Statement NewSqliteStatement(const Connector& connector) {
    auto* sqlite = dynamic_cast<Poco::Data::SQLite::SessionImpl*>(connector.impl);
    if (sqlite == nullptr) throw Poco::InvalidArgumentException("not a session of the SQLite connector");
    if (!SqliteIntegersWidened())
        throw Poco::Data::DataException(
            "the SQLite connector's integer types could not be widened to 64 bits when the plug-in started, so "
            "integers would be cut to 32 bits; run the statement on another backend or report this fault");
    sqlite3* db = Poco::AnyCast<sqlite3*>(sqlite->getProperty("handle"));
    return Poco::Data::Statement(new ExactSqliteStatement(*sqlite, db));
}

bool IsExactSqliteStatement(const Poco::Data::StatementImpl& impl) {
    return dynamic_cast<const ExactSqliteStatement*>(&impl) != nullptr;
}

std::optional<SqliteNativeParts> SqliteNativePartsOf(Poco::Data::StatementImpl& impl) {
    // Asked on every execution: the exact type is compared, which costs
    // less than a dynamic_cast through POCO's hierarchy (nothing derives
    // from ExactSqliteStatement).
    if (typeid(impl) != typeid(ExactSqliteStatement)) return std::nullopt;
    return static_cast<ExactSqliteStatement&>(impl).nativeParts();
}

std::optional<std::size_t> SqliteMarkerCount(sqlite3* db, sqlite3_stmt* first, const std::string* rest) {
    std::size_t count = first != nullptr ? static_cast<std::size_t>(sqlite3_bind_parameter_count(first)) : 0;
    if (rest == nullptr || rest->empty()) return count;
    const char* at = rest->c_str();
    while (*at != '\0') {
        sqlite3_stmt* part = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, at, -1, &part, &tail) != SQLITE_OK) {
            sqlite3_finalize(part);
            return std::nullopt;
        }
        if (part != nullptr) count += static_cast<std::size_t>(sqlite3_bind_parameter_count(part));
        sqlite3_finalize(part);
        if (tail == at) break;
        at = tail;
    }
    return count;
}

void BindEmptySqliteBlob(Poco::Data::AbstractBinder& binder, std::size_t pos) {
    auto* sqlite = dynamic_cast<Poco::Data::SQLite::Binder*>(&binder);
    if (sqlite == nullptr) throw Poco::Data::BindingException("an empty binary value needs a SQLite statement");
    sqlite3_stmt* stmt = gate::SqliteBound(*sqlite);
    const int rc = sqlite3_bind_zeroblob(stmt, static_cast<int>(pos), 0);
    if (rc != SQLITE_OK) Poco::Data::SQLite::Utility::throwException(sqlite3_db_handle(stmt), rc);
}

void ReleaseSqlitePendingRows(Poco::Data::StatementImpl& impl) {
    auto* sqlite = dynamic_cast<Poco::Data::SQLite::SQLiteStatementImpl*>(&impl);
    if (sqlite == nullptr) return;
    if (sqlite3_stmt* stmt = gate::SqlitePrepared(*sqlite)) sqlite3_reset(stmt);
}

}  // namespace dbi
