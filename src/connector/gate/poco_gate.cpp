#include "connector/gate/poco_gate.h"
#include "connector/gate/poco_gate_odbc.h"

#include <Poco/Data/MySQL/MySQLStatementImpl.h>
#include <Poco/Data/ODBC/ODBCStatementImpl.h>
#include <Poco/Data/PooledSessionImpl.h>
#include <Poco/Data/PostgreSQL/PostgreSQLStatementImpl.h>
#include <Poco/Data/PostgreSQL/StatementExecutor.h>
#include <Poco/Data/RecordSet.h>
#include <Poco/Data/SQLite/Binder.h>
#include <Poco/Data/SQLite/SQLiteStatementImpl.h>
#include <Poco/Data/SQLite/Utility.h>
#include <Poco/Data/Statement.h>

namespace dbi::detail {

// An explicit instantiation may name a private member; the friend function
// it defines hands the member pointer out.
template <class Tag, auto Member>
struct ExposeMember {
    friend auto member_of(Tag) { return Member; }
};

struct SqliteTypeMapTag {};
struct SqliteStmtTag {};
struct SqliteBinderStmtTag {};
struct PgExecutorTag {};
struct PgNextRowTag {};
struct PgFetchedAheadTag {};
auto member_of(SqliteTypeMapTag);
auto member_of(SqliteStmtTag);
auto member_of(SqliteBinderStmtTag);
auto member_of(PgExecutorTag);
auto member_of(PgNextRowTag);
auto member_of(PgFetchedAheadTag);
template struct ExposeMember<SqliteTypeMapTag, &Poco::Data::SQLite::Utility::_types>;
template struct ExposeMember<SqliteStmtTag, &Poco::Data::SQLite::SQLiteStatementImpl::_pStmt>;
template struct ExposeMember<SqliteBinderStmtTag, &Poco::Data::SQLite::Binder::_pStmt>;
template struct ExposeMember<PgExecutorTag, &Poco::Data::PostgreSQL::PostgreSQLStatementImpl::_statementExecutor>;
template struct ExposeMember<PgNextRowTag, &Poco::Data::PostgreSQL::StatementExecutor::_currentRow>;
template struct ExposeMember<PgFetchedAheadTag, &Poco::Data::PostgreSQL::PostgreSQLStatementImpl::_hasNext>;

// StatementImpl::_state: 1.11's execute() leaves it at "compiled" or
// "bound" when an execution throws, and Statement::execute() then refuses
// every later call with "Statement still executing.".
struct StateTag {};
auto member_of(StateTag);
template struct ExposeMember<StateTag, &Poco::Data::StatementImpl::_state>;

// StatementImpl::compile() (private): prepares the text and makes the
// columns' descriptions, as execute() does first; a statement the
// connector runs itself needs both before it decides.
struct CompileTag {};
auto member_of(CompileTag);
template struct ExposeMember<CompileTag, &Poco::Data::StatementImpl::compile>;

// StatementImpl::resetExtraction() (private): empties the row buffers of
// the current data set, as every execute-and-reset does first.
struct ResetExtractionTag {};
auto member_of(ResetExtractionTag);
template struct ExposeMember<ResetExtractionTag, &Poco::Data::StatementImpl::resetExtraction>;

// StatementExecutor::_pResultHandle: 1.11's
// StatementExecutor::execute() frees the stored result before it runs the
// statement and keeps the pointer when the server refuses; the next
// execution or the destructor then frees it again.
struct PgResultTag {};
auto member_of(PgResultTag);
template struct ExposeMember<PgResultTag, &Poco::Data::PostgreSQL::StatementExecutor::_pResultHandle>;

// SQLiteStatementImpl::_pLeftover: the SQL text after the statement that
// ran last; 1.11's compileImpl() continues from it when it is set, also
// after a failed run.
struct SqliteLeftoverTag {};
auto member_of(SqliteLeftoverTag);
template struct ExposeMember<SqliteLeftoverTag, &Poco::Data::SQLite::SQLiteStatementImpl::_pLeftover>;

// SQLiteStatementImpl::_bindBegin and _affectedRowCount: where binding
// starts and the rows counted so far.  1.11's compileImpl() sets both
// while it prepares the text again; a statement that keeps its prepared
// form rewinds them itself (connector/sqlite/statement.cpp).
struct SqliteBindBeginTag {};
struct SqliteAffectedTag {};
auto member_of(SqliteBindBeginTag);
auto member_of(SqliteAffectedTag);
template struct ExposeMember<SqliteBindBeginTag, &Poco::Data::SQLite::SQLiteStatementImpl::_bindBegin>;
template struct ExposeMember<SqliteAffectedTag, &Poco::Data::SQLite::SQLiteStatementImpl::_affectedRowCount>;

// StatementImpl::_lowerLimit: set by a lower Limit, read by no accessor.
struct LowerLimitTag {};
auto member_of(LowerLimitTag);
template struct ExposeMember<LowerLimitTag, &Poco::Data::StatementImpl::_lowerLimit>;

// StatementImpl::extractionLimit() is protected.
struct ExtractionLimitTag {};
auto member_of(ExtractionLimitTag);
template struct ExposeMember<ExtractionLimitTag, &Poco::Data::StatementImpl::extractionLimit>;

// ODBCStatementImpl::_stmt: the handle every execution of the statement
// runs on; 1.11 offers no accessor for it.
struct OdbcStmtTag {};
auto member_of(OdbcStmtTag);
template struct ExposeMember<OdbcStmtTag, &Poco::Data::ODBC::ODBCStatementImpl::_stmt>;

// ODBCStatementImpl::_preparations and _extractors: one entry per data set,
// appended as each data set is reached.
struct OdbcPreparationsTag {};
struct OdbcExtractorsTag {};
auto member_of(OdbcPreparationsTag);
auto member_of(OdbcExtractorsTag);
template struct ExposeMember<OdbcPreparationsTag, &Poco::Data::ODBC::ODBCStatementImpl::_preparations>;
template struct ExposeMember<OdbcExtractorsTag, &Poco::Data::ODBC::ODBCStatementImpl::_extractors>;

// Extractor::_lengths: per column, the length indicator of the value read
// last, grown by the extractor as columns are read.
struct OdbcLengthsTag {};
auto member_of(OdbcLengthsTag);
template struct ExposeMember<OdbcLengthsTag, &Poco::Data::ODBC::Extractor::_lengths>;

// MySQLStatementImpl::_stmt and _metadata: the executor and the result
// buffers the connector's extractor reads, with no accessor in 1.11.
struct MySqlExecutorTag {};
struct MySqlMetadataTag {};
auto member_of(MySqlExecutorTag);
auto member_of(MySqlMetadataTag);
template struct ExposeMember<MySqlExecutorTag, &Poco::Data::MySQL::MySQLStatementImpl::_stmt>;
template struct ExposeMember<MySqlMetadataTag, &Poco::Data::MySQL::MySQLStatementImpl::_metadata>;

}  // namespace dbi::detail

namespace dbi::gate {
namespace {

// Protected members are reached through pointers to members formed in a
// derived class, which the language allows.
struct PooledAccess : Poco::Data::PooledSessionImpl {
    static Poco::Data::SessionImpl* inner(Poco::Data::PooledSessionImpl& pooled) {
        return (pooled.*(&PooledAccess::access))();
    }
};

struct StatementAccess : Poco::Data::Statement {
    static Poco::Data::Session session_of(Poco::Data::Statement& stmt) {
        return (stmt.*(&StatementAccess::session))();
    }
    static const Poco::Data::MetaColumn& meta(const Poco::Data::Statement& stmt, std::size_t col) {
        using MetaAt = const Poco::Data::MetaColumn& (Poco::Data::Statement::*)(std::size_t) const;
        return (stmt.*static_cast<MetaAt>(&StatementAccess::metaColumn))(col);
    }
    static Poco::Data::StatementImpl::Ptr impl_of(const Poco::Data::Statement& stmt) {
        return (stmt.*(&StatementAccess::impl))();
    }
};

// StatementImpl's bindings(), extractions(), affectedRowCount() and columnsReturned() are
// protected: reached through pointers to member formed in a derived class,
// which the language allows.
struct StatementImplAccess : Poco::Data::StatementImpl {
    static Poco::Data::AbstractBindingVec& bindings_of(Poco::Data::StatementImpl& impl) {
        Poco::Data::AbstractBindingVec& (Poco::Data::StatementImpl::*get)() = &StatementImplAccess::bindings;
        return (impl.*get)();
    }
    static int affected_rows_of(Poco::Data::StatementImpl& impl) {
        return (impl.*(&StatementImplAccess::affectedRowCount))();
    }
    static std::size_t columns_of(Poco::Data::StatementImpl& impl) {
        return (impl.*(&StatementImplAccess::columnsReturned))();
    }
    static std::size_t extractions_of(Poco::Data::StatementImpl& impl) {
        Poco::Data::AbstractExtractionVec& (Poco::Data::StatementImpl::*get)() = &StatementImplAccess::extractions;
        return (impl.*get)().size();
    }
};

// PostgreSQLStatementImpl::NEXT_TRUE: hasNext() fetched the row after the
// last one extracted (a limit stopped the extraction and then asked for more).
constexpr int kNextFetched = 1;

}  // namespace

Poco::Data::SessionImpl* PooledInner(Poco::Data::PooledSessionImpl& pooled) { return PooledAccess::inner(pooled); }

// The C-style cast converts to the inaccessible base.
Poco::Data::Statement& StatementOf(Poco::Data::RecordSet& rs) { return (Poco::Data::Statement&)rs; }

Poco::Data::Session SessionOf(Poco::Data::Statement& stmt) { return StatementAccess::session_of(stmt); }

const Poco::Data::MetaColumn& MetaColumnOf(const Poco::Data::Statement& stmt, std::size_t col) {
    return StatementAccess::meta(stmt, col);
}

Poco::Data::StatementImpl::Ptr ImplOf(const Poco::Data::Statement& stmt) { return StatementAccess::impl_of(stmt); }

std::map<std::string, Poco::Data::MetaColumn::ColumnDataType>& SqliteTypeMap() {
    return *member_of(detail::SqliteTypeMapTag{});
}

sqlite3_stmt* SqlitePrepared(Poco::Data::SQLite::SQLiteStatementImpl& stmt) {
    return stmt.*member_of(detail::SqliteStmtTag{});
}

sqlite3_stmt* SqliteBound(Poco::Data::SQLite::Binder& binder) { return binder.*member_of(detail::SqliteBinderStmtTag{}); }

PostgresExecution PostgresExecutionOf(Poco::Data::PostgreSQL::PostgreSQLStatementImpl& stmt) {
    using Poco::Data::PostgreSQL::StatementExecutor;
    StatementExecutor& executor = stmt.*member_of(detail::PgExecutorTag{});
    PostgresExecution out;
    if (executor.state() == StatementExecutor::STMT_EXECUTED) out.result = static_cast<PGresult*>(executor);
    out.next_row = executor.*member_of(detail::PgNextRowTag{});
    out.fetched_ahead = static_cast<int>(stmt.*member_of(detail::PgFetchedAheadTag{})) == kNextFetched;
    return out;
}

Poco::Data::AbstractBindingVec& BindingsOf(Poco::Data::StatementImpl& impl) {
    return StatementImplAccess::bindings_of(impl);
}

std::size_t AffectedRowsOf(Poco::Data::StatementImpl& impl) {
    const int rows = StatementImplAccess::affected_rows_of(impl);
    return rows > 0 ? static_cast<std::size_t>(rows) : 0;
}

std::size_t ColumnsReturnedOf(Poco::Data::StatementImpl& impl) { return StatementImplAccess::columns_of(impl); }

std::size_t ExtractionCountOf(Poco::Data::StatementImpl& impl) { return StatementImplAccess::extractions_of(impl); }

void ResetExtraction(Poco::Data::StatementImpl& impl) { (impl.*member_of(detail::ResetExtractionTag{}))(); }

void MarkStatementDone(Poco::Data::StatementImpl& impl) {
    impl.*member_of(detail::StateTag{}) = Poco::Data::StatementImpl::ST_DONE;
}

void CompileStatement(Poco::Data::StatementImpl& impl) { (impl.*member_of(detail::CompileTag{}))(); }

void* OdbcStatementHandleOf(Poco::Data::StatementImpl& impl) {
    auto* odbc = dynamic_cast<Poco::Data::ODBC::ODBCStatementImpl*>(&impl);
    if (odbc == nullptr) return nullptr;
    return (odbc->*member_of(detail::OdbcStmtTag{})).handle();
}

OdbcDataSet OdbcDataSetOf(Poco::Data::ODBC::ODBCStatementImpl& stmt, std::size_t dataSet) {
    auto& preparations = stmt.*member_of(detail::OdbcPreparationsTag{});
    auto& extractors = stmt.*member_of(detail::OdbcExtractorsTag{});
    if (dataSet >= preparations.size() || dataSet >= extractors.size())
        throw Poco::InvalidAccessException("the ODBC statement has not reached this data set yet");
    return OdbcDataSet{stmt.*member_of(detail::OdbcStmtTag{}), preparations[dataSet], extractors[dataSet]};
}

void SetOdbcLengthIndicator(Poco::Data::ODBC::Extractor& extractor, std::size_t pos, SQLLEN indicator) {
    auto& lengths = extractor.*member_of(detail::OdbcLengthsTag{});
    if (pos >= lengths.size()) lengths.resize(pos + 1, 0);
    lengths[pos] = indicator;
}

void ForgetFreedPostgresResult(Poco::Data::StatementImpl& impl) {
    auto* pg = dynamic_cast<Poco::Data::PostgreSQL::PostgreSQLStatementImpl*>(&impl);
    if (pg == nullptr) return;
    Poco::Data::PostgreSQL::StatementExecutor& executor = pg->*member_of(detail::PgExecutorTag{});
    executor.*member_of(detail::PgResultTag{}) = nullptr;
}

const std::string* SqliteLeftover(Poco::Data::SQLite::SQLiteStatementImpl& stmt) {
    return (stmt.*member_of(detail::SqliteLeftoverTag{})).get();
}

void RewindSqliteStatement(Poco::Data::SQLite::SQLiteStatementImpl& stmt, Poco::Data::AbstractBindingVec& bindings) {
    stmt.*member_of(detail::SqliteBindBeginTag{}) = bindings.begin();
    // The connector's "no count yet" (POCO_SQLITE_INV_ROW_CNT, private).
    stmt.*member_of(detail::SqliteAffectedTag{}) = -1;
}

ExtractionLimits ExtractionLimitsOf(Poco::Data::StatementImpl& impl) {
    return ExtractionLimits{(impl.*member_of(detail::ExtractionLimitTag{}))(), impl.*member_of(detail::LowerLimitTag{})};
}

void ForgetSqliteLeftover(Poco::Data::StatementImpl& impl) {
    auto* sqlite = dynamic_cast<Poco::Data::SQLite::SQLiteStatementImpl*>(&impl);
    if (sqlite != nullptr) (sqlite->*member_of(detail::SqliteLeftoverTag{})).reset();
}

MySqlInternals MySqlInternalsOf(Poco::Data::MySQL::MySQLStatementImpl& stmt) {
    return {&(stmt.*detail::member_of(detail::MySqlExecutorTag{})),
            &(stmt.*detail::member_of(detail::MySqlMetadataTag{}))};
}

}  // namespace dbi::gate
