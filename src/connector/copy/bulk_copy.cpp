/*
 * Sends bulk-copy operations (probing the target, creating the table, writing the rows) to the
 * native SQLite, PostgreSQL or MySQL code, or to the ODBC code. Each entry point tries the
 * backends in a fixed order: SQLite by backend, PostgreSQL and MySQL by a non-null native handle,
 * then ODBC. Anything else throws NotImplementedException. Creating a table maps each column kind
 * to a type name per dialect; through ODBC the dialect is that of the database behind the driver,
 * and a database with no known dialect cannot have a table created.
 */
#include "connector/copy/bulk_copy.h"

#include <Poco/Exception.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "connector/mysql/mysql.h"
#include "connector/odbc/odbc.h"
#include "connector/postgresql/postgresql.h"
#include "connector/sqlite/sqlite.h"

namespace dbi {
namespace {

// Marked noreturn so that the dispatchers can end on this call without returning a value.
[[noreturn]] void NotYet(const Connector& connector) {
    throw Poco::NotImplementedException(fmt::format(
        "bulk copy is not available on {} sessions yet; insert the rows with dbi_exec or dbi_stmt_exec",
        connector.kind_name()));
}

// Integer and BigInteger both map to INTEGER, which SQLite stores in up to 64 bits.
std::string SqliteType(CopyColumnKind kind) {
    switch (kind) {
    case CopyColumnKind::Integer:
    case CopyColumnKind::BigInteger: return "INTEGER";
    case CopyColumnKind::Real: return "REAL";
    case CopyColumnKind::DateTime: return "DATETIME";
    default: return "";  // untyped: SQLite keeps what it is given
    }
}

// Kinds not listed here, Text among them, become TEXT.
std::string PostgresType(CopyColumnKind kind) {
    switch (kind) {
    case CopyColumnKind::Integer: return "INTEGER";
    case CopyColumnKind::BigInteger: return "BIGINT";
    case CopyColumnKind::Real: return "DOUBLE PRECISION";
    case CopyColumnKind::DateTime: return "TIMESTAMP";
    case CopyColumnKind::Bytes: return "BYTEA";
    default: return "TEXT";
    }
}

// DATETIME(3) keeps milliseconds; any kind not listed falls back to TEXT.
std::string MySqlType(CopyColumnKind kind) {
    switch (kind) {
    case CopyColumnKind::Integer: return "INT";
    case CopyColumnKind::BigInteger: return "BIGINT";
    case CopyColumnKind::Real: return "DOUBLE";
    case CopyColumnKind::DateTime: return "DATETIME(3)";
    case CopyColumnKind::Bytes: return "LONGBLOB";
    case CopyColumnKind::Text: return "TEXT";
    default: return "TEXT";
    }
}

// The types of a created table on the database behind an ODBC driver; none
// where the copy knows no dialect for it.
std::string (*OdbcTypes(const Connector& connector))(CopyColumnKind) {
    // Reuses the native mappers, so a dialect reached through ODBC gets the same column types as
    // its native backend.
    switch (OdbcCopyDbmsOf(connector)) {
    case OdbcCopyDbms::PostgreSQL: return PostgresType;
    case OdbcCopyDbms::MySQL: return MySqlType;
    case OdbcCopyDbms::SQLite: return SqliteType;
    default: return nullptr;
    }
}

// Pairs each column name with name(kind) and keeps the columns' order, e.g. ("n", BigInteger) with
// PostgresType becomes ("n", "BIGINT").
template <class Name>
std::vector<std::pair<std::string, std::string>> Named(const std::vector<std::pair<std::string, CopyColumnKind>>& in,
                                                       Name name) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [column, kind] : in) out.emplace_back(column, name(kind));
    return out;
}

}  // namespace

CopyTarget ProbeCopyTarget(const Connector& connector, const std::vector<std::string>& parts, bool keys) {
    // SQLite is picked by backend because its helpers take the session impl; PostgreSQL and MySQL
    // are picked by whether their native handle is non-null.
    if (connector.backend == Backend::SQLite) return ProbeSqliteCopyTarget(connector.impl, parts, keys);
    if (PostgresHandle* pg = connector.postgres())
        return ProbePostgresCopyTarget(*pg, fmt::format("{}", fmt::join(parts, ".")), keys);
    if (st_mysql* my = connector.mysql()) return ProbeMySqlCopyTarget(my, parts, keys);
    if (connector.is_odbc()) return ProbeOdbcCopyTarget(connector, parts, keys);
    // Reached only when none of the four branches took the connector.
    NotYet(connector);
}

void CreateCopyTable(const Connector& connector, const std::vector<std::string>& parts,
                     const std::vector<std::pair<std::string, CopyColumnKind>>& columns) {
    if (connector.backend == Backend::SQLite)
        return CreateSqliteCopyTable(connector.impl, parts, Named(columns, SqliteType));
    if (PostgresHandle* pg = connector.postgres())
        return CreatePostgresCopyTable(*pg, parts, Named(columns, PostgresType));
    if (st_mysql* my = connector.mysql()) return CreateMySqlCopyTable(my, parts, Named(columns, MySqlType));
    if (connector.is_odbc()) {
        // Only PostgreSQL, MySQL or SQLite behind the driver can have a table created; for any
        // other database the table must already exist.
        if (auto types = OdbcTypes(connector)) return CreateOdbcCopyTable(connector, parts, Named(columns, types));
        throw Poco::NotImplementedException(fmt::format(
            "@create_table is not available for copies through ODBC to {}; create the table first",
            connector.dbms.empty() ? std::string("this database") : connector.dbms));
    }
    NotYet(connector);
}

void WriteCopyRows(const Connector& connector, const CopyWrite& write, uint64_t& written) {
    if (connector.backend == Backend::SQLite) return WriteSqliteCopy(connector.impl, write, written);
    if (PostgresHandle* pg = connector.postgres()) return WritePostgresCopy(*pg, write, written);
    if (st_mysql* my = connector.mysql()) return WriteMySqlCopy(my, write, written);
    // The ODBC writer gets the whole connector rather than a native handle.
    if (connector.is_odbc()) return WriteOdbcCopy(connector, write, written);
    NotYet(connector);
}

bool CopyCanMerge(const Connector& connector) {
    // A merge is allowed where a table type mapping exists: on the three native backends, and
    // through ODBC only to those same dialects.
    if (connector.is_odbc()) return OdbcTypes(connector) != nullptr;  // the same three dialects
    return connector.backend == Backend::SQLite || connector.postgres() != nullptr || connector.mysql() != nullptr;
}

std::size_t CopyTableNameParts(const Connector& connector) {
    // Native backends answer 2; through ODBC the count comes from the ODBC copy code for this
    // connector.
    return connector.is_odbc() ? OdbcCopyNameParts(connector) : 2;
}

}  // namespace dbi
