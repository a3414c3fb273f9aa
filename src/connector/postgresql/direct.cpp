// Direct execution on PostgreSQL: the simple-query protocol (PQsendQuery),
// which runs a text of several statements and never prepares.  Values come
// as text and are read into the column's exact type; numeric stays text so
// that no digit is lost.
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <libpq-fe.h>

#include <Poco/Data/LOB.h>
#include <Poco/Data/PostgreSQL/PostgreSQLException.h>
#include <Poco/Data/PostgreSQL/SessionHandle.h>

#include "connector/postgresql/postgresql.h"
#include "connector/values/native_text.h"
#include "connector/postgresql/type_oids.h"
#include "connector/values/column_type.h"

namespace dbi {
namespace {

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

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

class PostgresSource : public ResultSource {
public:
    explicit PostgresSource(ResultPtr result) : result_(std::move(result)) {
        const int n = PQnfields(result_.get());
        for (int c = 0; c < n; ++c) types_.push_back(type_code(PQftype(result_.get(), c)));
    }

    std::size_t columnCount() const override { return types_.size(); }
    std::string columnName(std::size_t col) const override { return PQfname(result_.get(), static_cast<int>(col)); }
    int columnType(std::size_t col) const override { return types_[col]; }
    std::size_t rowCount() const override { return static_cast<std::size_t>(PQntuples(result_.get())); }

    Poco::Dynamic::Var value(std::size_t row, std::size_t col) override {
        const int r = static_cast<int>(row);
        const int c = static_cast<int>(col);
        if (PQgetisnull(result_.get(), r, c)) return {};
        const char* text = PQgetvalue(result_.get(), r, c);
        const std::size_t length = static_cast<std::size_t>(PQgetlength(result_.get(), r, c));
        switch (types_[col]) {
        case kBlob: return bytea(text, col);
        case kClob: return Poco::Data::CLOB(text, length);
        default: return TextToValue(types_[col], std::string_view(text, length), columnName(col));
        }
    }

private:
    Poco::Dynamic::Var bytea(const char* text, std::size_t col) const {
        std::size_t size = 0;
        std::unique_ptr<unsigned char, decltype(&PQfreemem)> bytes(
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size), &PQfreemem);
        if (!bytes) throw Poco::Data::PostgreSQL::PostgreSQLException("column " + columnName(col) + ": out of memory");
        return Poco::Data::BLOB(bytes.get(), size);
    }

    ResultPtr result_;
    std::vector<int> types_;
};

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
                if (!out.rows && PQnfields(raw) > 0) out.rows = std::make_unique<PostgresSource>(std::move(result));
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
