#include "result/record_set_source.h"

#include <algorithm>
#include <memory>

#include <libpq-fe.h>
#include <mysql/mysql.h>

#include <Poco/Data/DataException.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/PostgreSQL/SessionHandle.h>
#include <Poco/UUID.h>
#include <fmt/format.h>

#include "exec/native_handles.h"
#include "result/column_type.h"

namespace dbi {
namespace {

constexpr unsigned kBinaryCharset = 63;
constexpr Oid kUuidOid = 2950;  // MySQL's "binary" collation: BLOB, not TEXT

bool is_blob_family(enum_field_types type) {
    return type == MYSQL_TYPE_TINY_BLOB || type == MYSQL_TYPE_MEDIUM_BLOB || type == MYSQL_TYPE_LONG_BLOB ||
           type == MYSQL_TYPE_BLOB;
}

// A record set is a statement by private inheritance, and a statement's
// session is protected: reached with the conversion to an inaccessible base
// that a C-style cast performs, and a pointer to member formed in a derived
// class.
struct StatementAccess : Poco::Data::Statement {
    static Poco::Data::Statement& of(Poco::Data::RecordSet& rs) { return (Poco::Data::Statement&)rs; }
    static Poco::Data::Session session_of(Poco::Data::Statement& stmt) {
        return (stmt.*(&StatementAccess::session))();
    }
    static const Poco::Data::MetaColumn& meta_of(const Poco::Data::Statement& stmt, std::size_t col) {
        using MetaAt = const Poco::Data::MetaColumn& (Poco::Data::Statement::*)(std::size_t) const;
        return (stmt.*static_cast<MetaAt>(&StatementAccess::metaColumn))(col);
    }
};

// The ODBC connector copies the driver's SQLGUID structure into the
// identifier as if it were in network order; on a little-endian machine
// its first three fields (4, 2 and 2 bytes) arrive reversed.
Poco::UUID odbc_guid(const Poco::UUID& read) {
#if defined(POCO_ARCH_LITTLE_ENDIAN)
    char bytes[16];
    read.copyTo(bytes);
    std::reverse(bytes, bytes + 4);
    std::reverse(bytes + 4, bytes + 6);
    std::reverse(bytes + 6, bytes + 8);
    Poco::UUID fixed;
    fixed.copyFrom(bytes);
    return fixed;
#else
    return read;
#endif
}

}  // namespace

std::vector<bool> MySqlTextColumns(Poco::Data::Session& session, const std::string& sql) {
    MYSQL* mysql = MySqlHandle(session);
    if (mysql == nullptr) return {};
    std::unique_ptr<MYSQL_STMT, decltype(&mysql_stmt_close)> stmt(mysql_stmt_init(mysql), &mysql_stmt_close);
    if (!stmt || mysql_stmt_prepare(stmt.get(), sql.data(), sql.size()) != 0) return {};
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> meta(mysql_stmt_result_metadata(stmt.get()),
                                                                 &mysql_free_result);
    if (!meta) return {};
    const unsigned count = mysql_num_fields(meta.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta.get());
    std::vector<bool> text(count, false);
    for (unsigned i = 0; i < count; ++i)
        text[i] = is_blob_family(fields[i].type) && fields[i].charsetnr != kBinaryCharset;
    return text;
}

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

RecordSetSource::RecordSetSource(Poco::Data::RecordSet& recordSet)
    : rs_(recordSet), columns_(recordSet.columnCount()), types_(columns_), textInBlob_(columns_, false) {
    bool anyBlob = false;
    for (std::size_t c = 0; c < columns_; ++c) {
        types_[c] = static_cast<int>(rs_.columnType(c));
        anyBlob = anyBlob || types_[c] == kBlob;
    }
    Poco::Data::Statement& stmt = StatementAccess::of(rs_);
    Poco::Data::Session session = StatementAccess::session_of(stmt);
    const std::string connector = session.connector();
    odbc_ = connector == "ODBC";
    if (odbc_) {
        // The ODBC connector never reports a NULL identifier: a NULL arrives
        // as the zero identifier or as the row before's value.
        for (std::size_t c = 0; c < columns_; ++c)
            if (types_[c] == kUuid && StatementAccess::meta_of(stmt, c).isNullable())
                throw Poco::Data::DataException(fmt::format(
                    "column {}: the ODBC connector cannot tell NULL identifiers from values; select it as text "
                    "or run the statement with dbi_exec_direct",
                    rs_.columnName(c)));
    }
    if (!anyBlob) return;
    if (connector == "MySQL") {
        const std::vector<bool> text = MySqlTextColumns(session, stmt.toString());
        if (text.size() != columns_) return;  // cannot tell: the bytes stay a byte string
        for (std::size_t c = 0; c < columns_; ++c) {
            if (types_[c] == kBlob && text[c]) {
                textInBlob_[c] = true;
                types_[c] = kClob;
            }
        }
    } else if (connector == "postgresql") {
        const std::vector<unsigned> oids = PostgresColumnTypes(session, stmt.toString());
        for (std::size_t c = 0; c < columns_ && c < oids.size(); ++c) {
            if (types_[c] == kBlob && oids[c] == kUuidOid)
                throw Poco::Data::DataException(fmt::format(
                    "column {}: the PostgreSQL connector reads uuid values as empty byte strings; select it as text "
                    "({}::text) or run the statement with dbi_exec_direct",
                    rs_.columnName(c), rs_.columnName(c)));
        }
    }
}

std::string RecordSetSource::columnName(std::size_t col) const { return rs_.columnName(col); }

std::size_t RecordSetSource::rowCount() const { return rs_.rowCount(); }

Poco::Dynamic::Var RecordSetSource::value(std::size_t row, std::size_t col) {
    if (rs_.isNull(col, row)) return {};
    if (textInBlob_[col]) {
        const std::vector<unsigned char>& bytes = rs_.value<Poco::Data::BLOB>(col, row).content();
        return Poco::Data::CLOB(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // RecordSet::value has no case for identifiers; the typed accessor does.
    if (types_[col] == kUuid) {
        const Poco::UUID& uuid = rs_.value<Poco::UUID>(col, row);
        return odbc_ ? odbc_guid(uuid) : uuid;
    }
    return rs_.value(col, row);
}

}  // namespace dbi
