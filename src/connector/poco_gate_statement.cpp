#include "connector/poco_gate_statement.h"

#include <Poco/Data/PostgreSQL/PostgreSQLStatementImpl.h>
#include <Poco/Data/PostgreSQL/StatementExecutor.h>
#include <Poco/Data/SQLite/SQLiteStatementImpl.h>

namespace dbi::gate {
namespace {

// An explicit instantiation may name a private member; the friend function
// it defines hands the member pointer out.
template <class Tag, auto Member>
struct Expose {
    friend auto member_of(Tag) { return Member; }
};

// StatementImpl::_state: 1.11's execute() leaves it at "compiled" or
// "bound" when an execution throws, and Statement::execute() then refuses
// every later call with "Statement still executing.".
struct StateTag {};
auto member_of(StateTag);
template struct Expose<StateTag, &Poco::Data::StatementImpl::_state>;

// PostgreSQLStatementImpl::_statementExecutor and its _pResultHandle: 1.11's
// StatementExecutor::execute() frees the stored result before it runs the
// statement and keeps the pointer when the server refuses; the next
// execution or the destructor then frees it again.
struct PgExecutorTag {};
struct PgResultTag {};
auto member_of(PgExecutorTag);
auto member_of(PgResultTag);
template struct Expose<PgExecutorTag, &Poco::Data::PostgreSQL::PostgreSQLStatementImpl::_statementExecutor>;
template struct Expose<PgResultTag, &Poco::Data::PostgreSQL::StatementExecutor::_pResultHandle>;

// SQLiteStatementImpl::_pLeftover: the SQL text after the statement that
// ran last; 1.11's compileImpl() continues from it when it is set, also
// after a failed run.
struct SqliteLeftoverTag {};
auto member_of(SqliteLeftoverTag);
template struct Expose<SqliteLeftoverTag, &Poco::Data::SQLite::SQLiteStatementImpl::_pLeftover>;

// StatementImpl's bindings(), affectedRowCount() and columnsReturned() are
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
};

}  // namespace

Poco::Data::AbstractBindingVec& BindingsOf(Poco::Data::StatementImpl& impl) {
    return StatementImplAccess::bindings_of(impl);
}

std::size_t AffectedRowsOf(Poco::Data::StatementImpl& impl) {
    const int rows = StatementImplAccess::affected_rows_of(impl);
    return rows > 0 ? static_cast<std::size_t>(rows) : 0;
}

std::size_t ColumnsReturnedOf(Poco::Data::StatementImpl& impl) { return StatementImplAccess::columns_of(impl); }

void MarkFailedStatementDone(Poco::Data::StatementImpl& impl) {
    impl.*member_of(StateTag{}) = Poco::Data::StatementImpl::ST_DONE;
}

void ForgetFreedPostgresResult(Poco::Data::StatementImpl& impl) {
    auto* pg = dynamic_cast<Poco::Data::PostgreSQL::PostgreSQLStatementImpl*>(&impl);
    if (pg == nullptr) return;
    Poco::Data::PostgreSQL::StatementExecutor& executor = pg->*member_of(PgExecutorTag{});
    executor.*member_of(PgResultTag{}) = nullptr;
}

void ForgetSqliteLeftover(Poco::Data::StatementImpl& impl) {
    auto* sqlite = dynamic_cast<Poco::Data::SQLite::SQLiteStatementImpl*>(&impl);
    if (sqlite != nullptr) (sqlite->*member_of(SqliteLeftoverTag{})).reset();
}

}  // namespace dbi::gate
