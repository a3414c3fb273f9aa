#include "connector/mysql/mysql.h"

#include <memory>

#include <mysql/mysql.h>

#include <Poco/Data/DataException.h>
#include <fmt/format.h>

namespace dbi {
namespace {

// The connector's "no length known" size, given no buffer.
constexpr unsigned long kUnboundedLength = 0xFFFFFFFFUL;

// The types whose fetch buffer the connector sizes from the column length.
bool buffer_sized_by_length(int type) {
    switch (type) {
    case MYSQL_TYPE_DECIMAL: case MYSQL_TYPE_NEWDECIMAL: case MYSQL_TYPE_STRING: case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_TINY_BLOB: case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB: case MYSQL_TYPE_BLOB:
        return true;
    default:
        return false;
    }
}

// What to select instead of a column of a type the connector does not know
// (it fails with a bare "unknown field type"); null for the types it reads.
const char* unknown_type_advice(int type) {
    switch (type) {
    case MYSQL_TYPE_TIMESTAMP: return "CAST({} AS DATETIME)";
    case MYSQL_TYPE_YEAR: case MYSQL_TYPE_BIT: return "CAST({} AS UNSIGNED)";
    case MYSQL_TYPE_GEOMETRY: return "CAST(ST_AsText({}) AS CHAR(n))";
    case MYSQL_TYPE_NULL: return "CAST(NULL AS CHAR)";  // a bare NULL has no type
    default: return nullptr;
    }
}

}  // namespace

std::optional<std::vector<MySqlColumn>> DescribeMySqlColumns(const Connector& connector, const std::string& sql) {
    MYSQL* mysql = connector.mysql();
    if (mysql == nullptr) return std::nullopt;
    std::unique_ptr<MYSQL_STMT, decltype(&mysql_stmt_close)> stmt(mysql_stmt_init(mysql), &mysql_stmt_close);
    if (!stmt || mysql_stmt_prepare(stmt.get(), sql.data(), sql.size()) != 0) return std::nullopt;
    return PreparedMySqlColumns(stmt.get());
}

std::vector<MySqlColumn> PreparedMySqlColumns(MYSQL_STMT* stmt) {
    std::vector<MySqlColumn> columns;
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> meta(mysql_stmt_result_metadata(stmt),
                                                                 &mysql_free_result);
    if (!meta) return columns;
    const unsigned count = mysql_num_fields(meta.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta.get());
    for (unsigned i = 0; i < count; ++i) {
        const MYSQL_FIELD& f = fields[i];
        columns.push_back({f.name != nullptr ? f.name : "", static_cast<int>(f.type), f.length, f.charsetnr,
                           f.decimals, f.flags});
    }
    return columns;
}

int MySqlDecimalPrecision(const MySqlColumn& column) {
    if (column.type != MYSQL_TYPE_NEWDECIMAL && column.type != MYSQL_TYPE_DECIMAL) return -1;
    // The display length counts a sign unless unsigned, and a point when
    // there are decimals.
    long digits = static_cast<long>(column.length);
    if (column.decimals > 0) --digits;
    if ((column.flags & UNSIGNED_FLAG) == 0) --digits;
    return digits < 0 ? 0 : static_cast<int>(digits);
}

void RefuseUnreadableMySqlColumns(const std::vector<MySqlColumn>& columns) {
    for (const MySqlColumn& column : columns) {
        if (buffer_sized_by_length(column.type) && column.length == kUnboundedLength)
            throw Poco::Data::DataException(fmt::format(
                "column {}: the MySQL connector cannot read columns of up to 4 GB (LONGTEXT, LONGBLOB, JSON) and "
                "would crash; select a bounded part of it (LEFT({}, n) or CAST({} AS CHAR(n))) or run the "
                "statement with dbi_exec_direct, which reads these columns natively",
                column.name, column.name, column.name));
        if (const char* advice = unknown_type_advice(column.type))
            throw Poco::Data::DataException(fmt::format(
                "column {}: the MySQL connector cannot read columns of this type; select {} or run the statement "
                "with dbi_exec_direct",
                column.name, fmt::format(fmt::runtime(advice), column.name)));
    }
}

}  // namespace dbi
