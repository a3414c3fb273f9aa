/*
 * Reaches members that POCO's data classes keep private or protected, for the connector's gate
 * functions. Private members come through explicitly instantiated ExposeMember templates, whose
 * friend member_of hands out a member pointer for a tag type. Protected members come through small
 * derived structs that form pointers to inherited members. The gate functions apply those pointers
 * to the caller's objects, so each answer reflects that object's state at the time of the call.
 */
#include "connector/poco_gate.h"

#include <Poco/Data/PooledSessionImpl.h>
#include <Poco/Data/PostgreSQL/PostgreSQLStatementImpl.h>
#include <Poco/Data/PostgreSQL/StatementExecutor.h>
#include <Poco/Data/RecordSet.h>
#include <Poco/Data/SQLite/SQLiteStatementImpl.h>
#include <Poco/Data/SQLite/Utility.h>
#include <Poco/Data/Statement.h>

namespace dbi::detail {

// An explicit instantiation may name a private member; the friend function
// it defines hands the member pointer out.
template <class Tag, auto Member>
struct ExposeMember {
    // Defined as a friend inside the class template, it is found through the tag argument.
    friend auto member_of(Tag) { return Member; }
};

struct SqliteTypeMapTag {};
struct SqliteStmtTag {};
struct PgExecutorTag {};
struct PgNextRowTag {};
struct PgFetchedAheadTag {};
// These declarations make member_of visible by ordinary lookup; each tag has its own overload,
// whose return type comes from the ExposeMember instantiation that defines it.
auto member_of(SqliteTypeMapTag);
auto member_of(SqliteStmtTag);
auto member_of(PgExecutorTag);
auto member_of(PgNextRowTag);
auto member_of(PgFetchedAheadTag);
// Access checking does not apply to names in an explicit instantiation, which is what lets the
// private members be named here.
template struct ExposeMember<SqliteTypeMapTag, &Poco::Data::SQLite::Utility::_types>;
template struct ExposeMember<SqliteStmtTag, &Poco::Data::SQLite::SQLiteStatementImpl::_pStmt>;
template struct ExposeMember<PgExecutorTag, &Poco::Data::PostgreSQL::PostgreSQLStatementImpl::_statementExecutor>;
template struct ExposeMember<PgNextRowTag, &Poco::Data::PostgreSQL::StatementExecutor::_currentRow>;
template struct ExposeMember<PgFetchedAheadTag, &Poco::Data::PostgreSQL::PostgreSQLStatementImpl::_hasNext>;

}  // namespace dbi::detail

namespace dbi::gate {
namespace {

// Protected members are reached through pointers to members formed in a
// derived class, which the language allows.
struct PooledAccess : Poco::Data::PooledSessionImpl {
    static Poco::Data::SessionImpl* inner(Poco::Data::PooledSessionImpl& pooled) {
        // Naming access through PooledAccess yields a pointer to the base's protected member that
        // can be applied to any PooledSessionImpl.
        return (pooled.*(&PooledAccess::access))();
    }
};

struct StatementAccess : Poco::Data::Statement {
    static Poco::Data::Session session_of(Poco::Data::Statement& stmt) {
        return (stmt.*(&StatementAccess::session))();
    }
    static const Poco::Data::MetaColumn& meta(const Poco::Data::Statement& stmt, std::size_t col) {
        using MetaAt = const Poco::Data::MetaColumn& (Poco::Data::Statement::*)(std::size_t) const;
        // The cast picks the const metaColumn overload that takes a position.
        return (stmt.*static_cast<MetaAt>(&StatementAccess::metaColumn))(col);
    }
    static Poco::Data::StatementImpl::Ptr impl_of(const Poco::Data::Statement& stmt) {
        return (stmt.*(&StatementAccess::impl))();
    }
};

// PostgreSQLStatementImpl::NEXT_TRUE: hasNext() fetched the row after the
// last one extracted (a limit stopped the extraction and then asked for more).
constexpr int kNextFetched = 1;

}  // namespace

Poco::Data::SessionImpl* pooled_inner(Poco::Data::PooledSessionImpl& pooled) { return PooledAccess::inner(pooled); }

// The C-style cast converts to the inaccessible base.
Poco::Data::Statement& statement_of(Poco::Data::RecordSet& rs) { return (Poco::Data::Statement&)rs; }

Poco::Data::Session session_of(Poco::Data::Statement& stmt) { return StatementAccess::session_of(stmt); }

const Poco::Data::MetaColumn& meta_column_of(const Poco::Data::Statement& stmt, std::size_t col) {
    return StatementAccess::meta(stmt, col);
}

Poco::Data::StatementImpl::Ptr impl_of(const Poco::Data::Statement& stmt) { return StatementAccess::impl_of(stmt); }

std::map<std::string, Poco::Data::MetaColumn::ColumnDataType>& sqlite_type_map() {
    // _types is a static member, so its pointer is dereferenced directly instead of being applied
    // to an object.
    return *member_of(detail::SqliteTypeMapTag{});
}

sqlite3_stmt* sqlite_prepared(Poco::Data::SQLite::SQLiteStatementImpl& stmt) {
    return stmt.*member_of(detail::SqliteStmtTag{});
}

PostgresExecution postgres_execution(Poco::Data::PostgreSQL::PostgreSQLStatementImpl& stmt) {
    using Poco::Data::PostgreSQL::StatementExecutor;
    StatementExecutor& executor = stmt.*member_of(detail::PgExecutorTag{});
    PostgresExecution out;
    // A result is read only once the executor has executed; otherwise out.result keeps its
    // default.
    if (executor.state() == StatementExecutor::STMT_EXECUTED) out.result = static_cast<PGresult*>(executor);
    out.next_row = executor.*member_of(detail::PgNextRowTag{});
    // True only when hasNext() has already fetched the next row.
    out.fetched_ahead = static_cast<int>(stmt.*member_of(detail::PgFetchedAheadTag{})) == kNextFetched;
    return out;
}

}  // namespace dbi::gate
