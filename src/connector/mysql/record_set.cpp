// MySQL record sets.  The connector
// - reports TEXT columns as BLOB: the column metadata the server gave for
//   the statement's own prepare is read again from the client library (no
//   round trip; a prepare of the text only for a statement that has none),
//   and the columns whose character set is not "binary" are reported, and
//   delivered, as character LOBs (code 14), the kind the PostgreSQL
//   connector gives its TEXT columns;
// - reads DECIMAL as a double, which is exact only up to 15 significant
//   digits; values of wider columns are checked (connector/values/decimal_double.h);
// - reads dates, times and date-times into types that cannot hold negative
//   times, times of 24 hours and more, or dates with day 0: the plug-in's
//   statements hand them over as MySQL's text (connector/mysql/statement.h),
//   which is read back into the column's type here.
// (LONGTEXT, LONGBLOB and JSON columns crash the connector while it
// executes, before any record set exists: connector/mysql/columns.h.)
#include <optional>

#include <mysql/mysql.h>

#include <Poco/Data/DataException.h>
#include <Poco/Data/LOB.h>
#include <fmt/format.h>

#include "connector/mysql/mysql.h"
#include "connector/values/native_text.h"
#include "connector/gate/poco_gate.h"
#include "connector/values/column_type.h"
#include "connector/values/decimal_double.h"
#include "connector/statement/record_set_columns.h"

namespace dbi {
namespace {

bool is_blob_family(int type) {
    return type == MYSQL_TYPE_TINY_BLOB || type == MYSQL_TYPE_MEDIUM_BLOB || type == MYSQL_TYPE_LONG_BLOB ||
           type == MYSQL_TYPE_BLOB;
}

bool is_text(const MySqlColumn& column) { return is_blob_family(column.type) && column.charset != kMySqlBinaryCharset; }

// The connector's length of a DECIMAL column is its display length, at
// least its precision; a double of up to that many digits needs no check.
bool may_exceed_double(Poco::Data::RecordSet& rs, const SourceColumn& column, std::size_t c) {
    return column.type == kDouble && rs.columnLength(c) > static_cast<std::size_t>(kDoubleDigits);
}

// Columns the statement reports as text because they are dates, times or
// date-times, read back into their type: a negative time or one beyond a
// day as a span, a date the calendar lacks refused naming the column.
void read_date_kinds(RecordSetParts& parts, std::vector<SourceColumn>& columns) {
    Poco::Data::StatementImpl::Ptr impl = gate::ImplOf(parts.stmt);
    if (!impl) return;
    Poco::Data::RecordSet& rs = parts.rs;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int kind = columns[c].type == kString ? MySqlDateColumnKind(*impl, c) : -1;
        if (kind < 0) continue;
        columns[c].type = kind;
        columns[c].read = [&rs, c, kind, name = rs.columnName(c)](std::size_t row) -> Poco::Dynamic::Var {
            return TextToValue(kind, rs.value<std::string>(c, row), name);
        };
    }
}

}  // namespace

void CorrectMySqlColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns) {
    Poco::Data::RecordSet& rs = parts.rs;
    read_date_kinds(parts, columns);
    bool anyBlob = false, anyWideDouble = false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        anyBlob = anyBlob || columns[c].type == kBlob;
        anyWideDouble = anyWideDouble || may_exceed_double(rs, columns[c], c);
    }
    if (!anyBlob && !anyWideDouble) return;

    // The statement that ran holds its columns' description; preparing the
    // text again would cost a round trip on every call.
    Poco::Data::StatementImpl::Ptr impl = gate::ImplOf(parts.stmt);
    std::optional<std::vector<MySqlColumn>> described = impl ? MySqlPreparedColumnsOf(*impl) : std::nullopt;
    if (!described) described = DescribeMySqlColumns(parts.connector, parts.stmt.toString());
    if (described && described->size() != columns.size()) described.reset();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (!may_exceed_double(rs, columns[c], c)) continue;
        const std::string name = rs.columnName(c);
        if (!described)
            throw Poco::Data::DataException(fmt::format(
                "column {}: the MySQL connector reads DECIMAL values as doubles, and the statement cannot be "
                "described to tell whether this column fits one; select it as text (CAST({} AS CHAR)) or run "
                "the statement with dbi_exec_direct",
                name, name));
        const int precision = MySqlDecimalPrecision((*described)[c]);
        if (precision > kDoubleDigits)
            columns[c].read = DecimalAsDoubleReader(rs, c, precision, static_cast<int>((*described)[c].decimals),
                                                    "MySQL", fmt::format("CAST({} AS CHAR)", name));
    }

    if (!described) return;  // TEXT or BLOB cannot be told: the bytes stay a byte string
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].type != kBlob || !is_text((*described)[c])) continue;
        columns[c].type = kClob;
        columns[c].read = [&rs, c](std::size_t row) -> Poco::Dynamic::Var {
            const std::vector<unsigned char>& bytes = rs.value<Poco::Data::BLOB>(c, row).content();
            return Poco::Data::CLOB(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        };
    }
}

}  // namespace dbi
