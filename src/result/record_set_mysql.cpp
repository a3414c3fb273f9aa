// MySQL record sets.  The connector reports TEXT columns as BLOB: the
// statement's column metadata is read once more through the client library
// (a prepare, never an execution), and the columns whose character set is
// not "binary" are reported, and delivered, as character LOBs (code 14),
// the kind the PostgreSQL connector gives its TEXT columns.
#include <memory>

#include <mysql/mysql.h>

#include <Poco/Data/LOB.h>

#include "exec/native_handles.h"
#include "result/column_type.h"
#include "result/record_set_parts.h"
#include "result/record_set_source.h"

namespace dbi {
namespace {

constexpr unsigned kBinaryCharset = 63;  // MySQL's "binary" collation: BLOB, not TEXT

bool is_blob_family(enum_field_types type) {
    return type == MYSQL_TYPE_TINY_BLOB || type == MYSQL_TYPE_MEDIUM_BLOB || type == MYSQL_TYPE_LONG_BLOB ||
           type == MYSQL_TYPE_BLOB;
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

void CorrectMySqlColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns) {
    bool anyBlob = false;
    for (const SourceColumn& column : columns) anyBlob = anyBlob || column.type == kBlob;
    if (!anyBlob) return;
    const std::vector<bool> text = MySqlTextColumns(parts.session, parts.stmt.toString());
    if (text.size() != columns.size()) return;  // cannot tell: the bytes stay a byte string
    Poco::Data::RecordSet& rs = parts.rs;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].type != kBlob || !text[c]) continue;
        columns[c].type = kClob;
        columns[c].read = [&rs, c](std::size_t row) -> Poco::Dynamic::Var {
            const std::vector<unsigned char>& bytes = rs.value<Poco::Data::BLOB>(c, row).content();
            return Poco::Data::CLOB(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        };
    }
}

}  // namespace dbi
