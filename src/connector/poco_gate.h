// The one door to POCO's internals.
//
// POCO 1.11 keeps some things the plug-in must reach private or protected:
// the session a pool decorates, a statement's session and column metadata,
// the SQLite connector's type map and prepared statement, the PostgreSQL
// connector's executed result.  Each is reached here through one named
// function that says why; nothing else in the plug-in names a private
// member.  The layout of these classes is that of POCO 1.11, so any other
// version fails to build here instead of reading the wrong field.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include <Poco/Data/MetaColumn.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/StatementImpl.h>
#include <Poco/Version.h>

#if POCO_VERSION < 0x010B0000 || POCO_VERSION >= 0x010C0000
#error "src/connector/poco_gate reaches POCO 1.11 internals; check each access against this POCO version"
#endif

struct sqlite3_stmt;
struct pg_result;

namespace Poco::Data {
class PooledSessionImpl;
class RecordSet;
class Statement;
namespace SQLite {
class SQLiteStatementImpl;
}
namespace PostgreSQL {
class PostgreSQLStatementImpl;
}
}  // namespace Poco::Data

namespace dbi::gate {

// PooledSessionImpl::access() is protected; it checks that the pooled
// session is still valid (throwing the pool's own exception otherwise) and
// returns the connector's session it decorates.
Poco::Data::SessionImpl* pooled_inner(Poco::Data::PooledSessionImpl& pooled);

// A record set is a statement by private inheritance; its statement's
// session, column metadata and implementation are protected.  The record-set
// corrections need them to describe and re-read columns.
Poco::Data::Statement& statement_of(Poco::Data::RecordSet& rs);
Poco::Data::Session session_of(Poco::Data::Statement& stmt);
const Poco::Data::MetaColumn& meta_column_of(const Poco::Data::Statement& stmt, std::size_t col);
Poco::Data::StatementImpl::Ptr impl_of(const Poco::Data::Statement& stmt);

// The SQLite connector's map from declared type names to column types is a
// private static with no setter; its integer entries are widened to 64 bits.
std::map<std::string, Poco::Data::MetaColumn::ColumnDataType>& sqlite_type_map();

// The SQLite connector's prepared statement, which the exact extractor must
// read from (the extractor is chosen by the statement, after preparing).
sqlite3_stmt* sqlite_prepared(Poco::Data::SQLite::SQLiteStatementImpl& stmt);

// What the PostgreSQL connector keeps of its last execution: the server's
// whole text-format result (null when it holds none), the index of the next
// row it would extract, and whether it fetched one row past a limit.
struct PostgresExecution {
    const pg_result* result = nullptr;
    std::size_t next_row = 0;
    bool fetched_ahead = false;
};
PostgresExecution postgres_execution(Poco::Data::PostgreSQL::PostgreSQLStatementImpl& stmt);

}  // namespace dbi::gate
