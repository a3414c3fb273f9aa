// PostgreSQL record sets.  The connector types uuid columns as BLOB and
// reads every value as an empty byte string: such a column is refused with
// a DataException naming it, rather than delivered empty.  The column types
// are read once more through the client library (a prepare of the unnamed
// statement, never an execution).
#include <memory>

#include <libpq-fe.h>

#include <Poco/Data/DataException.h>
#include <Poco/Data/PostgreSQL/SessionHandle.h>
#include <fmt/format.h>

#include "exec/native_handles.h"
#include "result/column_type.h"
#include "result/record_set_parts.h"
#include "result/record_set_source.h"

namespace dbi {
namespace {

constexpr Oid kUuidOid = 2950;

}  // namespace

std::vector<unsigned> PostgresColumnTypes(Poco::Data::Session& session, const std::string& sql) {
    Poco::Data::PostgreSQL::SessionHandle* handle = PostgresHandle(session);
    if (handle == nullptr) return {};
    Poco::FastMutex::ScopedLock lock(handle->mutex());
    PGconn* conn = *handle;
    if (conn == nullptr) return {};
    // The unnamed statement: the connector names its own, so nothing of its
    // is replaced.
    using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;
    ResultPtr prepared(PQprepare(conn, "", sql.c_str(), 0, nullptr), &PQclear);
    if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) return {};
    ResultPtr described(PQdescribePrepared(conn, ""), &PQclear);
    if (!described || PQresultStatus(described.get()) != PGRES_COMMAND_OK) return {};
    std::vector<unsigned> types;
    for (int c = 0; c < PQnfields(described.get()); ++c) types.push_back(PQftype(described.get(), c));
    return types;
}

void CorrectPostgresColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns) {
    bool anyBlob = false;
    for (const SourceColumn& column : columns) anyBlob = anyBlob || column.type == kBlob;
    if (!anyBlob) return;
    const std::vector<unsigned> oids = PostgresColumnTypes(parts.session, parts.stmt.toString());
    for (std::size_t c = 0; c < columns.size() && c < oids.size(); ++c) {
        if (columns[c].type == kBlob && oids[c] == kUuidOid)
            throw Poco::Data::DataException(fmt::format(
                "column {}: the PostgreSQL connector reads uuid values as empty byte strings; select it as text "
                "({}::text) or run the statement with dbi_exec_direct",
                parts.rs.columnName(c), parts.rs.columnName(c)));
    }
}

}  // namespace dbi
