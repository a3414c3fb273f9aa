// ODBC record sets.
//
// - Identifiers (SQL_GUID) arrive with their first three fields
//   byte-swapped, which are put back in order, and are never reported NULL,
//   so a column that may hold NULL is refused.
// - Text: with bound columns the connector sizes each buffer from the
//   column's declared size in characters, so longer UTF-8 text is cut; such
//   a column is refused.  Read piecewise ("autoExtract" off), text of 1024
//   bytes and more arrives in 1024-byte pieces each carrying the driver's
//   terminating NUL, which are taken off again (record_set_text.cpp).
// - Exact numerics arrive as binary floating point or as 64-bit integers;
//   values that may have lost digits are refused.
// - The SQLite driver reads SMALLINT and TINYINT columns as 16 and 8 bits,
//   and without BigInt=1 INTEGER as 32, although SQLite keeps 64 in them;
//   such columns are refused.
// - MariaDB's driver cannot put a negative TIME, or one of 24 hours and
//   more, in its time structure: its statements read TIME as the driver's
//   text (odbc/statement.h), which is read back as a time or a span here.
// - Drivers that get a kind of value wrong (odbc/driver_reads.h): the
//   values that can be told are refused (the SQLite driver's date NULLs,
//   which may be texts it could not parse, among them); the rest only
//   dbi_exec_direct can read (it reads dates as the driver's text).
#include <algorithm>

#include <Poco/Data/DataException.h>
#include <Poco/DateTime.h>
#include <Poco/UUID.h>
#include <fmt/format.h>

#include "connector/values/column_type.h"
#include "connector/values/decimal_double.h"
#include "connector/odbc/odbc.h"
#include "connector/values/native_text.h"
#include "connector/gate/poco_gate.h"
#include "connector/statement/record_set_columns.h"

namespace dbi {
namespace {

// The connector copies the driver's SQLGUID structure into the identifier
// as if it were in network order; on a little-endian machine its first
// three fields (4, 2 and 2 bytes) arrive reversed.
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

void correct_uuid(RecordSetParts& parts, std::size_t c, SourceColumn& column) {
    Poco::Data::RecordSet& rs = parts.rs;
    // A NULL arrives as the zero identifier or as the row before's value.
    if (gate::MetaColumnOf(parts.stmt, c).isNullable())
        throw Poco::Data::DataException(fmt::format(
            "column {}: the ODBC connector cannot tell NULL identifiers from values; select it as text "
            "or run the statement with dbi_exec_direct",
            rs.columnName(c)));
    column.read = [&rs, c](std::size_t row) -> Poco::Dynamic::Var {
        return odbc_guid(rs.value<Poco::UUID>(c, row));
    };
}

bool is_integer_code(int type) { return type >= kInt8 && type <= kUInt64; }
bool is_narrow_integer(int type) { return type >= kInt8 && type <= kUInt32; }

// Whether a column may be wrong in a way only the driver's description of
// its SQL type tells: text read into bound buffers, and doubles or 64-bit
// integers whose column size could exceed what they hold exactly (the
// rules of correct_numeric, by the size the connector keeps).
bool needs_description(const Poco::Data::RecordSet& rs, std::size_t c, int type, bool bound) {
    if (type == kString) return bound;
    if (type == kDouble || type == kFloat) return rs.columnLength(c) > static_cast<std::size_t>(kDoubleDigits);
    if (type == kInt64 || type == kUInt64) return rs.columnLength(c) > 18;
    return false;
}

// Scale-0 numerics arrive as 64-bit integers, which hold 18 digits: the
// drivers clamp a wider value (psqlODBC) or wrap it into any number at all
// (MariaDB ODBC turns 18446744073709551615 into -1), so no value of a wider
// column can be trusted.  Other numerics arrive as doubles and are checked
// value by value (connector/values/decimal_double.h).
void correct_numeric(Poco::Data::RecordSet& rs, std::size_t c, SourceColumn& column, const OdbcColumnInfo& info) {
    if (info.sqlType != SQL_NUMERIC && info.sqlType != SQL_DECIMAL) return;
    const int precision = static_cast<int>(info.size);
    const std::string name = rs.columnName(c);
    if (is_integer_code(column.type) && precision > 18)
        throw Poco::Data::DataException(fmt::format(
            "column {}: the ODBC connector reads NUMERIC({},0) values as 64-bit integers, which the driver may "
            "clamp or wrap; select it CAST to a character type or run the statement with dbi_exec_direct, which "
            "reads numerics as text",
            name, precision));
    if ((column.type == kDouble || column.type == kFloat) && precision > kDoubleDigits)
        column.read = DecimalAsDoubleReader(rs, c, precision, info.scale, "ODBC",
                                            "CAST(" + name + " AS a character type)");
}

// The SQLite driver reads SMALLINT and TINYINT as 16 and 8 bits whatever
// the session says.  Sessions of the plug-in open it with BigInt=1, under
// which it reports INTEGER columns as 64 bits; a 32-bit column means a
// session opened without it (or with BigInt=0).
void check_sqlite_integer(const Poco::Data::RecordSet& rs, std::size_t c, int type) {
    if (!is_narrow_integer(type)) return;
    const bool thirtyTwo = type == kInt32 || type == kUInt32;
    const int bits = thirtyTwo ? 32 : (type == kInt16 || type == kUInt16) ? 16 : 8;
    throw Poco::Data::DataException(fmt::format(
        "column {}: the SQLite ODBC driver reads this column as a {}-bit integer although SQLite may keep 64 bits "
        "in it; {}",
        rs.columnName(c), bits,
        thirtyTwo ? "open the session with BigInt=1 in its connection string"
                  : "select it CAST AS TEXT or run the statement with dbi_exec_direct"));
}

// psqlODBC's stand-in for 'infinity' (driver_reads.h).
bool is_infinity_stand_in(const Poco::DateTime& dt) {
    return dt.year() == 9999 && dt.month() == 12 && dt.day() == 31 && dt.hour() == 23 && dt.minute() == 59 &&
           dt.second() == 59 && dt.millisecond() == 0 && dt.microsecond() == 0;
}

bool is_date_kind(int type) { return type == kDate || type == kTime || type == kDateTime; }

void refuse_misread_values(RecordSetParts& parts, const std::vector<SourceColumn>& columns) {
    bool candidate = false;
    for (const SourceColumn& column : columns)
        candidate = candidate || is_date_kind(column.type) || column.type == kDouble || column.type == kFloat;
    if (!candidate) return;
    const OdbcDriverReads reads = OdbcDriverReadsOf(parts.connector.dbms);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string name = parts.rs.columnName(c);
        // By type, as the narrow integers: a NULL may be a text the driver could not read ('abc').
        if ((columns[c].type == kDouble || columns[c].type == kFloat) && reads.roundsDoubles) RefuseRoundedDouble(name);
        if (!is_date_kind(columns[c].type)) continue;
        for (std::size_t row = 0; row < parts.rs.rowCount(); ++row) {
            if (parts.rs.isNull(c, row)) {
                if (reads.unreadableDatesAsNull) RefuseDateThatMayBeText(name);
            } else if (columns[c].type == kDateTime && reads.infinityAsLastSecond &&
                       is_infinity_stand_in(parts.rs.value<Poco::DateTime>(c, row))) {
                RefuseInfinityStandIn(name);
            }
        }
    }
}

// TIME columns held as the driver's text, read back as times: a negative
// one or one of a day and more as the span it is.  Read into bound
// buffers, which the driver sizes for times without a sign, a longer time
// is cut; a cut time never reads as a time (it ends inside its seconds),
// so a text that does not read is refused as cut.
void read_times_as_text(RecordSetParts& parts, std::vector<SourceColumn>& columns) {
    Poco::Data::StatementImpl::Ptr impl = gate::ImplOf(parts.stmt);
    if (!impl) return;
    Poco::Data::RecordSet& rs = parts.rs;
    const bool bound = OdbcReadsTextBound(parts.session);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].type != kString || !OdbcReadsTimeAsText(*impl, c)) continue;
        columns[c].type = kTime;
        columns[c].read = [&rs, c, bound, name = rs.columnName(c)](std::size_t row) -> Poco::Dynamic::Var {
            const std::string text = JoinOdbcTextPieces(rs.value<std::string>(c, row));
            // Whatever the buffer held past its room is not the driver's: a
            // negative time, or one of three-digit hours, may not have fitted
            // and is refused whether or not it happens to read whole.
            const bool mayBeCut = bound && (text.rfind('-', 0) == 0 || text.find(':') > 2);
            try {
                if (!mayBeCut) return TextToValue(kTime, text, name);
            } catch (const Poco::Data::DataException&) {
                if (!bound) throw;
            }
            throw Poco::Data::DataException(fmt::format(
                "column {}: the ODBC connector read this time into a buffer too small for a negative time or "
                "one of 100 hours and more; turn the session's \"autoExtract\" feature off, or run the "
                "statement with dbi_exec_direct",
                name));
        };
    }
}

}  // namespace

void CorrectOdbcColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns) {
    Poco::Data::RecordSet& rs = parts.rs;
    read_times_as_text(parts, columns);
    const bool bound = OdbcReadsTextBound(parts.session);
    bool describe = false, narrow = false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        describe = describe || needs_description(rs, c, columns[c].type, bound);
        narrow = narrow || is_narrow_integer(columns[c].type);
    }
    std::vector<OdbcColumnInfo> described;
    // Later data sets of a procedure call are not what the text describes.
    if (describe && parts.stmt.dataSetCount() <= 1)
        described = DescribeOdbcColumns(parts.connector.odbc(), parts.stmt.toString());
    if (described.size() != columns.size()) described.clear();
    const bool sqlite = narrow && OdbcDriverReadsOf(parts.connector.dbms).cutsNarrowIntegers;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        SourceColumn& column = columns[c];
        if (column.type == kUuid) correct_uuid(parts, c, column);
        if (column.type == kString) CorrectOdbcText(parts, c, described.empty() ? nullptr : &described[c], column);
        if (!described.empty()) correct_numeric(rs, c, column, described[c]);
        if (sqlite) check_sqlite_integer(rs, c, column.type);
    }
    refuse_misread_values(parts, columns);
}

}  // namespace dbi
