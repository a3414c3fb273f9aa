// SQLite statements run on SQLite itself (sqlite.h, native_run.cpp).
//
// What the data layer would deliver is rebuilt step by step from the same
// parts: the connector's binder binds the statement's own bindings, the
// statement's exact extractor reads every value, the connector's type map
// types the columns (Utility::getColumnType), columns read as text are
// typed from their values' storage classes by SqliteStorageMix, and the
// count is the one 1.11's StatementImpl answers (rows read; for a
// statement that read none, the changes SQLite reported after each step of
// a statement that writes).  Errors are the connector's exceptions
// (Utility::throwException), said once as RunStatement says them.
#include "connector/sqlite/sqlite.h"

#include <sqlite3.h>

#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Poco/Data/DataException.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/Limit.h>
#include <Poco/Data/MetaColumn.h>
#include <Poco/Data/SQLite/Binder.h>
#include <Poco/Data/SQLite/Utility.h>
#include <Poco/DateTime.h>
#include <Poco/Exception.h>
#include <Poco/UUID.h>

#include "connector/gate/poco_gate.h"
#include "connector/sqlite/exact_extractor.h"
#include "connector/sqlite/value.h"
#include "connector/statement/binding_check.h"
#include "connector/values/column_type.h"

namespace dbi {

using Poco::Data::MetaColumn;

// A statement's own prepared form, and what was learnt when it was
// prepared.  A text that cannot run natively keeps one that says so, so
// that it is not prepared again on every call.
class SqliteNativeStatement {
public:
    SqliteNativeStatement() = default;
    SqliteNativeStatement(sqlite3_stmt* stmt) : stmt(stmt), binder(new Poco::Data::SQLite::Binder(stmt)), extractor(stmt) {}
    SqliteNativeStatement(const SqliteNativeStatement&) = delete;
    SqliteNativeStatement& operator=(const SqliteNativeStatement&) = delete;
    ~SqliteNativeStatement() { sqlite3_finalize(stmt); }

    bool runnable() const { return stmt != nullptr; }

    sqlite3_stmt* const stmt = nullptr;
    const Poco::Data::AbstractBinder::Ptr binder;
    ExactExtractor extractor{nullptr};
    // The columns as prepared: name, declared type, the connector's type.
    struct Column {
        std::string name;
        std::string declared;
        MetaColumn::ColumnDataType type;
    };
    std::vector<Column> columns;
    std::shared_ptr<const std::vector<std::string>> names;  // the columns', for every run's result
    int reprepared = 0;  // SQLITE_STMTSTATUS_REPREPARE when the columns were taken
};

void SqliteNativeStatementDeleter::operator()(SqliteNativeStatement* native) const noexcept { delete native; }

namespace {

// The types read here; a column of any other goes through the data layer.
bool read_natively(MetaColumn::ColumnDataType type) {
    switch (type) {
    case MetaColumn::FDT_BOOL: case MetaColumn::FDT_INT64: case MetaColumn::FDT_UINT64:
    case MetaColumn::FDT_FLOAT: case MetaColumn::FDT_DOUBLE: case MetaColumn::FDT_STRING:
    case MetaColumn::FDT_BLOB: case MetaColumn::FDT_CLOB: case MetaColumn::FDT_DATE:
    case MetaColumn::FDT_TIME: case MetaColumn::FDT_TIMESTAMP: case MetaColumn::FDT_UUID:
        return true;
    default:
        return false;
    }
}

// The columns of `stmt` as the connector types them; false when one has a
// type the connector does not know (the data layer says which) or one not
// read here.
bool describe(sqlite3_stmt* stmt, std::vector<SqliteNativeStatement::Column>& columns) {
    const int count = sqlite3_column_count(stmt);
    columns.clear();
    columns.reserve(static_cast<std::size_t>(count));
    for (int col = 0; col < count; ++col) {
        MetaColumn::ColumnDataType type;
        try {
            type = Poco::Data::SQLite::Utility::getColumnType(stmt, static_cast<std::size_t>(col));
        } catch (const Poco::NotFoundException&) {
            return false;
        }
        if (!read_natively(type)) return false;
        const char* name = sqlite3_column_name(stmt, col);
        const char* declared = sqlite3_column_decltype(stmt, col);
        columns.push_back({name ? name : "", declared ? declared : "", type});
    }
    return true;
}

// Only white space after the statement: the connector would compile
// anything else as a further SQL statement.
bool nothing_after(const char* tail) {
    while (*tail != '\0' && std::isspace(static_cast<unsigned char>(*tail))) ++tail;
    return *tail == '\0';
}

// The statement's own prepared form, made on its first native run; null
// when the text does not prepare (the data layer reports why, as it would).
SqliteNativeStatement* prepared(const SqliteNativeParts& parts, const Poco::Data::StatementImpl& impl) {
    if (parts.kept) return parts.kept.get();
    const std::string sql = impl.toString();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(parts.db, sql.c_str(), -1, &stmt, &tail) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    std::vector<SqliteNativeStatement::Column> columns;
    if (stmt == nullptr || !nothing_after(tail) || !describe(stmt, columns)) {
        sqlite3_finalize(stmt);
        parts.kept.reset(new SqliteNativeStatement());
        return parts.kept.get();
    }
    parts.kept.reset(new SqliteNativeStatement(stmt));
    auto names = std::make_shared<std::vector<std::string>>();
    for (const SqliteNativeStatement::Column& column : columns) names->push_back(column.name);
    parts.kept->names = std::move(names);
    parts.kept->columns = std::move(columns);
    parts.kept->reprepared = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    return parts.kept.get();
}

// Values bound one row at a time, in, as the connector binds them.
bool binds_one_row(const Poco::Data::AbstractBindingVec& bindings) {
    for (const Poco::Data::AbstractBinding::Ptr& binding : bindings) {
        if (binding->numOfRowsHandled() != 1 || binding->numOfColumnsHandled() != 1 || binding->isBulk() ||
            binding->getDirection() != Poco::Data::AbstractBinder::PD_IN)
            return false;
    }
    return true;
}

bool unlimited(Poco::Data::StatementImpl& impl) {
    const gate::ExtractionLimits limits = gate::ExtractionLimitsOf(impl);
    return limits.upper.value() == Poco::Data::Limit::LIMIT_UNLIMITED && limits.lower == 0;
}

// One value of a row as read: numbers held as they are, texts as tagged
// values (value.h) while their column's type is not yet known, anything
// else (dates, BLOBs of declared BLOB columns, ...) as the data layer's
// value.
struct SqliteCell {
    enum Kind : unsigned char { kNull, kSigned, kUnsigned, kReal, kTruth, kTagged, kOther };
    Kind kind = kNull;
    union {
        Poco::Int64 i;
        Poco::UInt64 u;
        double d;
        bool b;
    };
    std::string tagged;
    std::unique_ptr<Poco::Dynamic::Var> other;
};

// The rows of one run, read.  The names are the statement's, shared;
// the types of a few columns are held in place.
class SqliteRows : public ResultSource {
public:
    SqliteRows(std::shared_ptr<const std::vector<std::string>> names, std::vector<SqliteCell> cells)
        : names_(std::move(names)), cells_(std::move(cells)) {
        if (names_->size() > kTypesInPlace) moreTypes_.resize(names_->size());
    }

    void setType(std::size_t col, int type) { types()[col] = type; }
    const std::vector<SqliteCell>& cells() const { return cells_; }

    std::size_t columnCount() const override { return names_->size(); }
    std::string columnName(std::size_t col) const override { return (*names_)[col]; }
    int columnType(std::size_t col) const override { return types()[col]; }
    std::size_t rowCount() const override { return names_->empty() ? 0 : cells_.size() / names_->size(); }
    Poco::Dynamic::Var value(std::size_t row, std::size_t col) override {
        const SqliteCell& cell = cells_[row * names_->size() + col];
        switch (cell.kind) {
        case SqliteCell::kNull: return {};
        case SqliteCell::kSigned: return cell.i;
        case SqliteCell::kUnsigned: return cell.u;
        case SqliteCell::kReal: return cell.d;
        case SqliteCell::kTruth: return cell.b;
        case SqliteCell::kTagged: return SqliteTaggedValue(types()[col], cell.tagged);
        default: return *cell.other;
        }
    }
    // As value() gives them (SqliteTaggedValue), where no Var is needed.
    bool plainValue(std::size_t row, std::size_t col, PlainValue& out) override {
        namespace sv = sqlite_value;
        const SqliteCell& cell = cells_[row * names_->size() + col];
        switch (cell.kind) {
        case SqliteCell::kNull: out.kind = PlainValue::Kind::Null; return true;
        case SqliteCell::kSigned: out.kind = PlainValue::Kind::Int64; out.i = cell.i; return true;
        case SqliteCell::kReal: out.kind = PlainValue::Kind::Double; out.d = cell.d; return true;
        case SqliteCell::kTagged: break;
        default: return false;
        }
        const char tag = sv::tag_of(cell.tagged);
        switch (types()[col]) {
        case kInt64:
            out.kind = PlainValue::Kind::Int64;
            out.i = sv::number_of<std::int64_t>(cell.tagged);
            return true;
        case kDouble:
            out.kind = PlainValue::Kind::Double;
            out.d = tag == sv::kReal ? sv::number_of<double>(cell.tagged)
                                     : static_cast<double>(sv::number_of<std::int64_t>(cell.tagged));
            return true;
        case kBlob: return false;
        default:
            // Numbers stored in a text column are delivered as value() formats them.
            if (tag == sv::kInteger || tag == sv::kReal) return false;
            out.kind = PlainValue::Kind::Text;
            out.text = sv::bytes_of(cell.tagged);
            return true;
        }
    }

private:
    static constexpr std::size_t kTypesInPlace = 8;
    int* types() { return moreTypes_.empty() ? typesInPlace_ : moreTypes_.data(); }
    const int* types() const { return moreTypes_.empty() ? typesInPlace_ : moreTypes_.data(); }

    std::shared_ptr<const std::vector<std::string>> names_;
    std::vector<SqliteCell> cells_;  // row by row
    int typesInPlace_[kTypesInPlace] = {};
    std::vector<int> moreTypes_;  // for more columns
};

template <class T>
void read_other(ExactExtractor& extractor, std::size_t col, SqliteCell& cell) {
    T value{};
    if (!extractor.extract(col, value)) return;
    cell.kind = SqliteCell::kOther;
    cell.other = std::make_unique<Poco::Dynamic::Var>(std::move(value));
}

// Reads as the data layer's extraction of the column's type would.  The
// two most common types are read straight from SQLite when their value
// is one the extractor takes as it is; the extractor reads the rest (and
// refuses what it refuses).
void read_value(ExactExtractor& extractor, std::size_t col, MetaColumn::ColumnDataType type, SqliteCell& cell) {
    sqlite3_stmt* stmt = extractor.stmt();
    const int at = static_cast<int>(col);
    if (type == MetaColumn::FDT_INT64 || type == MetaColumn::FDT_STRING) {
        const int storage = sqlite3_column_type(stmt, at);
        if (storage == SQLITE_NULL) return;
        if (type == MetaColumn::FDT_STRING) {
            cell.tagged = SqliteTaggedValueAt(stmt, at, storage);
            cell.kind = SqliteCell::kTagged;
            return;
        }
        if (storage == SQLITE_INTEGER) {
            cell.i = sqlite3_column_int64(stmt, at);
            cell.kind = SqliteCell::kSigned;
            return;
        }
    }
    switch (type) {
    case MetaColumn::FDT_BOOL:
        if (extractor.extract(col, cell.b)) cell.kind = SqliteCell::kTruth;
        return;
    case MetaColumn::FDT_INT64:
        if (extractor.extract(col, cell.i)) cell.kind = SqliteCell::kSigned;
        return;
    case MetaColumn::FDT_UINT64:
        if (extractor.extract(col, cell.u)) cell.kind = SqliteCell::kUnsigned;
        return;
    case MetaColumn::FDT_DOUBLE:
        if (extractor.extract(col, cell.d)) cell.kind = SqliteCell::kReal;
        return;
    case MetaColumn::FDT_STRING:
        if (extractor.extract(col, cell.tagged)) cell.kind = SqliteCell::kTagged;
        return;
    case MetaColumn::FDT_FLOAT: return read_other<float>(extractor, col, cell);
    case MetaColumn::FDT_BLOB: return read_other<Poco::Data::BLOB>(extractor, col, cell);
    case MetaColumn::FDT_CLOB: return read_other<Poco::Data::CLOB>(extractor, col, cell);
    case MetaColumn::FDT_DATE: return read_other<Poco::Data::Date>(extractor, col, cell);
    case MetaColumn::FDT_TIME: return read_other<Poco::Data::Time>(extractor, col, cell);
    case MetaColumn::FDT_TIMESTAMP: return read_other<Poco::DateTime>(extractor, col, cell);
    default: return read_other<Poco::UUID>(extractor, col, cell);
    }
}

// RunStatement's rethrow: the connector says SQLite's message twice.
[[noreturn]] void rethrow_said_once(const Poco::Exception& error) {
    const std::string said = SqliteErrorSaidOnce(error.message());
    if (said == error.message()) throw;
    std::unique_ptr<Poco::Exception> copy(error.clone());
    if (const Poco::Exception* nested = error.nested())
        copy->Poco::Exception::operator=(Poco::Exception(said, *nested, error.code()));
    else
        copy->Poco::Exception::operator=(Poco::Exception(said, error.code()));
    copy->rethrow();
    throw;  // not reached: rethrow() throws
}

// SQLite prepares the statement again inside sqlite3_step when the schema
// changed; columns that are no longer those it was prepared with refuse
// it for good, as the data layer's runs of the same statement do.
void check_columns(const SqliteNativeParts& parts, SqliteNativeStatement& native) {
    const int reprepared = sqlite3_stmt_status(native.stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (reprepared == native.reprepared) return;
    const int count = sqlite3_column_count(native.stmt);
    bool same = static_cast<std::size_t>(count) == native.columns.size();
    for (int col = 0; same && col < count; ++col) {
        const char* name = sqlite3_column_name(native.stmt, col);
        const char* declared = sqlite3_column_decltype(native.stmt, col);
        const SqliteNativeStatement::Column& was = native.columns[static_cast<std::size_t>(col)];
        same = was.name == (name ? name : "") && was.declared == (declared ? declared : "");
    }
    if (!same) {
        parts.columnsChanged = true;
        throw Poco::Data::DataException(kSqliteTableChangedUnderIt);
    }
    native.reprepared = reprepared;
}

// Binds the statement's values from the first marker, through the
// connector's binder on this statement.
void bind(SqliteNativeStatement& native, Poco::Data::AbstractBindingVec& bindings) {
    std::size_t pos = 1;
    for (Poco::Data::AbstractBinding::Ptr& binding : bindings) {
        binding->setBinder(native.binder);
        binding->reset();
        binding->bind(pos);
        pos += binding->numOfColumnsHandled();
    }
}

NativeRun run(const SqliteNativeParts& parts, SqliteNativeStatement& native, Poco::Data::AbstractBindingVec& bindings) {
    sqlite3_stmt* stmt = native.stmt;
    bind(native, bindings);
    const std::size_t columnCount = native.columns.size();
    std::vector<SqliteCell> cells;
    cells.reserve(columnCount);
    std::size_t rows = 0;
    int changes = 0;  // as the connector counts them
    bool first = true;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (!sqlite3_stmt_readonly(stmt)) changes += sqlite3_changes(parts.db);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != SQLITE_OK)
            Poco::Data::SQLite::Utility::throwException(parts.db, rc);
        if (first) check_columns(parts, native);
        first = false;
        native.extractor.reset();
        if (rc != SQLITE_ROW) break;
        for (std::size_t col = 0; col < columnCount; ++col)
            read_value(native.extractor, col, native.columns[col].type, cells.emplace_back());
        ++rows;
    }
    auto out = std::make_unique<SqliteRows>(native.names, std::move(cells));
    const std::vector<SqliteCell>& read = out->cells();
    for (std::size_t col = 0; col < columnCount; ++col) {
        const MetaColumn::ColumnDataType type = native.columns[col].type;
        if (type != MetaColumn::FDT_STRING) {
            out->setType(col, static_cast<int>(type));
            continue;
        }
        SqliteStorageMix mix;
        for (std::size_t row = 0; row < rows; ++row) {
            const SqliteCell& cell = read[row * columnCount + col];
            if (cell.kind == SqliteCell::kTagged) mix.add(cell.tagged);
        }
        out->setType(col, mix.columnType());
    }
    NativeRun ran;
    ran.affected = rows > 0 ? rows : static_cast<std::size_t>(changes > 0 ? changes : 0);
    ran.rows = std::move(out);
    return ran;
}

// Lets go of the run: no read transaction stays open and no value bound in
// place stays with SQLite.
void finish(sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

}  // namespace

std::optional<NativeRun> RunSqliteNatively(Poco::Data::Statement& stmt, const Connector& connector,
                                           BindingCheck check) {
    Poco::Data::StatementImpl::Ptr impl = gate::ImplOf(stmt);
    const std::optional<SqliteNativeParts> parts = SqliteNativePartsOf(*impl);
    if (!parts || !unlimited(*impl)) return std::nullopt;
    Poco::Data::AbstractBindingVec& bindings = gate::BindingsOf(*impl);
    if (!binds_one_row(bindings)) return std::nullopt;
    SqliteNativeStatement* native = prepared(*parts, *impl);
    if (native == nullptr || !native->runnable()) return std::nullopt;

    // In RunStatement's order: the bindings, then the statement's own
    // refusal, then its markers.
    if (check == BindingCheck::Run) CheckBindings(stmt, connector);
    if (parts->columnsChanged) throw Poco::Data::DataException(kSqliteTableChangedUnderIt);
    try {
        const std::size_t values = BoundValueCount(bindings);
        if (values != 0)
            CheckMarkerCount(backend_name(Backend::SQLite),
                             static_cast<std::size_t>(sqlite3_bind_parameter_count(native->stmt)), values);
        NativeRun out = run(*parts, *native, bindings);
        finish(native->stmt);
        return out;
    } catch (const Poco::Exception& error) {
        finish(native->stmt);
        rethrow_said_once(error);
    } catch (...) {
        finish(native->stmt);
        throw;
    }
}

}  // namespace dbi
