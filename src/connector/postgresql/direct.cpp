// Direct execution on PostgreSQL: the simple-query protocol (PQsendQuery),
// which runs a text of several statements and never prepares.  Values come
// as text and are read into the column's exact type; numeric stays text so
// that no digit is lost.
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <libpq-fe.h>

#include <Poco/Data/PostgreSQL/PostgreSQLException.h>
#include <Poco/Data/PostgreSQL/SessionHandle.h>

#include "connector/postgresql/postgresql.h"
#include "connector/postgresql/result_source.h"
#include "connector/values/native_text.h"
#include "connector/postgresql/type_oids.h"
#include "connector/values/column_type.h"

namespace dbi {
namespace {

using ResultPtr = PostgresResultPtr;

// numeric, money, timetz, intervals, json and everything else stay exact text.
int type_code(Oid oid) {
    switch (oid) {
    case pg_oid::kBool: return kBool;
    case pg_oid::kInt2: return kInt16;
    case pg_oid::kInt4: return kInt32;
    case pg_oid::kInt8: return kInt64;
    case pg_oid::kOid: return kUInt32;
    case pg_oid::kFloat4: return kFloat;
    case pg_oid::kFloat8: return kDouble;
    case pg_oid::kBytea: return kBlob;
    case pg_oid::kText: return kClob;
    case pg_oid::kDate: return kDate;
    case pg_oid::kTime: return kTime;
    case pg_oid::kTimestamp: case pg_oid::kTimestampTz: return kDateTime;
    case pg_oid::kUuid: return kUuid;
    default: return kString;
    }
}

// Bytes unescaped, text as a CLOB, everything else read into its type.
std::unique_ptr<ResultSource> direct_rows(ResultPtr result) {
    std::vector<PostgresColumn> columns(static_cast<std::size_t>(PQnfields(result.get())));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        columns[c].type = type_code(PQftype(result.get(), static_cast<int>(c)));
        if (columns[c].type == kBlob) columns[c].read = PostgresRead::Unescape;
        if (columns[c].type == kClob) columns[c].read = PostgresRead::Clob;
    }
    return std::make_unique<PostgresResultSource>(std::move(result), std::move(columns));
}

std::string trimmed(const char* message) {
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

DirectResult RunPostgresDirect(Poco::Data::PostgreSQL::SessionHandle& handle, const std::string& sql) {
    DirectResult out;
    std::optional<std::string> error;
    {
        // The connector guards its connection with this mutex; no connector
        // call is made while it is held.
        Poco::FastMutex::ScopedLock lock(handle.mutex());
        PGconn* conn = handle;
        if (conn == nullptr || PQstatus(conn) != CONNECTION_OK)
            throw Poco::Data::PostgreSQL::ConnectionException("not connected");
        if (PQsendQuery(conn, sql.c_str()) == 0)
            throw Poco::Data::PostgreSQL::StatementException(trimmed(PQerrorMessage(conn)));

        // Every result is read, so the connection is idle again afterwards.
        while (PGresult* raw = PQgetResult(conn)) {
            ResultPtr result(raw, &PQclear);
            switch (PQresultStatus(raw)) {
            case PGRES_TUPLES_OK:
                if (!out.rows && PQnfields(raw) > 0) out.rows = direct_rows(std::move(result));
                break;
            case PGRES_COMMAND_OK:
                out.affected += std::strtoll(PQcmdTuples(raw), nullptr, 10);
                break;
            case PGRES_EMPTY_QUERY:
                break;
            case PGRES_COPY_IN:
                PQputCopyEnd(conn, "COPY FROM STDIN is not available through direct execution");
                break;
            case PGRES_COPY_OUT: {
                char* buffer = nullptr;
                while (PQgetCopyData(conn, &buffer, 0) > 0) PQfreemem(buffer);
                if (!error) error = "COPY TO STDOUT is not available through direct execution";
                break;
            }
            default:
                if (!error) error = trimmed(PQresultErrorMessage(raw));
                break;
            }
        }
    }
    if (error) throw Poco::Data::PostgreSQL::StatementException(*error);
    return out;
}

}  // namespace dbi
