// Reading one result of an ODBC statement handle: values are read with
// SQLGetData into the C type of the column's SQL type; wide character
// columns arrive as UTF-16, and DECIMAL/NUMERIC as text so that no digit is
// lost.  Where a driver gets a kind of value wrong (odbc/driver_reads.h) it
// is read another way or refused.
#include "connector/odbc/odbc.h"

#include <cstring>
#include <limits>
#include <vector>

#include <sqlext.h>

#include <Poco/Data/DataException.h>
#include <Poco/Data/Date.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/ODBC/ODBCException.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/UTFString.h>
#include <Poco/UnicodeConverter.h>
#include <Poco/UUID.h>
#include <fmt/format.h>

#include "connector/values/column_type.h"
#include "connector/values/native_text.h"
#include "connector/values/unheld_value.h"

namespace dbi {
namespace {

using Poco::Data::ODBC::StatementException;

bool ok(SQLRETURN rc) { return SQL_SUCCEEDED(rc); }

struct Column {
    std::string name;
    SQLSMALLINT sqlType = 0;
    int code = kString;
};

int type_code(SQLSMALLINT sqlType, bool isUnsigned) {
    switch (sqlType) {
    case SQL_BIT: return kBool;
    case SQL_TINYINT: return isUnsigned ? kUInt8 : kInt8;
    case SQL_SMALLINT: return isUnsigned ? kUInt16 : kInt16;
    case SQL_INTEGER: return isUnsigned ? kUInt32 : kInt32;
    case SQL_BIGINT: return isUnsigned ? kUInt64 : kInt64;
    case SQL_REAL: return kFloat;
    case SQL_FLOAT: case SQL_DOUBLE: return kDouble;  // ODBC's FLOAT is double precision
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR: return kWString;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return kBlob;
    case SQL_TYPE_DATE: case SQL_DATE: return kDate;
    case SQL_TYPE_TIME: case SQL_TIME: return kTime;
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: return kDateTime;
    case SQL_GUID: return kUuid;
    default: return kString;  // CHAR, VARCHAR, LONGVARCHAR, DECIMAL, NUMERIC, intervals, driver types
    }
}

std::vector<Column> describe(SQLHSTMT h) {
    std::vector<Column> columns;
    for (const OdbcColumnInfo& info : DescribeOdbcResult(h))
        columns.push_back({info.name, info.wideType, type_code(info.wideType, info.isUnsigned)});
    return columns;
}

// A fixed-size value; false for NULL.
template <class T>
bool get_fixed(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT cType, T& out) {
    SQLLEN indicator = 0;
    if (!ok(SQLGetData(h, col, cType, &out, sizeof(T), &indicator))) throw StatementException(h);
    return indicator != SQL_NULL_DATA;
}

// The value in the C type T, held as V; empty for NULL.
template <class T, class V>
Poco::Dynamic::Var fixed(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT cType) {
    T v{};
    if (!get_fixed(h, col, cType, v)) return {};
    return V(v);
}

// A variable-length value read in pieces; false for NULL.  unit is the size
// of one character of the C type (0 for binary data, which has no
// terminator).
bool get_long(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT cType, std::size_t unit, std::string& out) {
    out.clear();
    char buffer[8192];
    const std::size_t room = sizeof(buffer) - unit;  // the terminator takes one unit
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(h, col, cType, buffer, sizeof(buffer), &indicator);
        if (rc == SQL_NO_DATA) break;
        if (!ok(rc)) throw StatementException(h);
        if (indicator == SQL_NULL_DATA) return false;
        const bool more = indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > room;
        out.append(buffer, more ? room : static_cast<std::size_t>(indicator));
        if (!more) break;
    }
    return true;
}

[[noreturn]] void out_of_range(const Column& col, const std::string& text) {
    throw Poco::Data::DataException(
        fmt::format("column {}: cannot read '{}' as {}", col.name, text, column_type_name(col.code)));
}

// Integers narrower than 64 bits are read at 64 bits and checked: a driver
// may hold more than the type it reports (SQLite keeps 64 bits in an INT
// column, and its driver would hand 5000000000 over as 705032704).
template <class V>
Poco::Dynamic::Var integer(SQLHSTMT h, SQLUSMALLINT c, const Column& col) {
    SQLBIGINT v = 0;
    if (!get_fixed(h, c, SQL_C_SBIGINT, v)) return {};
    if (v < static_cast<SQLBIGINT>(std::numeric_limits<V>::min()) ||
        v > static_cast<SQLBIGINT>(std::numeric_limits<V>::max()))
        out_of_range(col, std::to_string(v));
    return V(static_cast<V>(v));
}

// A date, time or time stamp from the driver's text, read as strictly as the
// native paths read theirs.
Poco::Dynamic::Var date_from_text(SQLHSTMT h, SQLUSMALLINT c, const Column& col, const OdbcDriverReads& reads) {
    std::string text;
    if (!get_long(h, c, SQL_C_CHAR, 1, text)) return {};
    if (reads.infinityAsLastSecond && col.code == kDateTime && text == "9999-12-31 23:59:59")
        RefuseInfinityStandIn(col.name);
    return TextToValue(col.code, text, col.name);
}

// The SQLite driver's REAL values have been through a text of 15
// significant digits, so no value can be trusted; its text tells a value
// it could not read as a number ('abc'), which it reports as NULL.
Poco::Dynamic::Var refuse_rounded_double(SQLHSTMT h, SQLUSMALLINT c, const Column& col) {
    std::string text;
    if (!get_long(h, c, SQL_C_CHAR, 1, text)) return {};
    TextToValue(col.code, text, col.name);  // refuses what is no number at all
    RefuseRoundedDouble(col.name);
}

// Wide text read narrow, as UTF-8, for drivers that end wide text at a NUL.
Poco::Dynamic::Var wide_from_narrow(SQLHSTMT h, SQLUSMALLINT c) {
    std::string bytes;
    if (!get_long(h, c, SQL_C_CHAR, 1, bytes)) return {};
    Poco::UTF16String text;
    Poco::UnicodeConverter::convert(bytes, text);
    return text;
}

Poco::Dynamic::Var read_value(SQLHSTMT h, SQLUSMALLINT c, const Column& col, const OdbcDriverReads& reads) {
    const bool date = col.code == kDate || col.code == kTime || col.code == kDateTime;
    if ((date && reads.datesAsText) || (col.code == kTime && reads.timesAsText))
        return date_from_text(h, c, col, reads);
    if ((col.code == kDouble || col.code == kFloat) && reads.roundsDoubles) return refuse_rounded_double(h, c, col);
    if (col.code == kWString && reads.wideTextCutAtNul) return wide_from_narrow(h, c);
    switch (col.code) {
    case kBool: {
        unsigned char v = 0;
        return get_fixed(h, c, SQL_C_BIT, v) ? Poco::Dynamic::Var(v != 0) : Poco::Dynamic::Var();
    }
    case kInt8: return integer<Poco::Int8>(h, c, col);
    case kUInt8: return integer<Poco::UInt8>(h, c, col);
    case kInt16: return integer<Poco::Int16>(h, c, col);
    case kUInt16: return integer<Poco::UInt16>(h, c, col);
    case kInt32: return integer<Poco::Int32>(h, c, col);
    case kUInt32: return integer<Poco::UInt32>(h, c, col);
    case kInt64: return fixed<SQLBIGINT, Poco::Int64>(h, c, SQL_C_SBIGINT);
    case kUInt64: return fixed<SQLUBIGINT, Poco::UInt64>(h, c, SQL_C_UBIGINT);
    case kFloat: return fixed<SQLREAL, float>(h, c, SQL_C_FLOAT);
    case kDouble: return fixed<SQLDOUBLE, double>(h, c, SQL_C_DOUBLE);
    case kDate: {
        SQL_DATE_STRUCT d{};
        if (!get_fixed(h, c, SQL_C_TYPE_DATE, d)) return {};
        if (!Poco::DateTime::isValid(d.year, d.month, d.day))
            RefuseDateWithoutHostNumber(col.name, fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day));
        return Poco::Data::Date(d.year, d.month, d.day);
    }
    case kTime: {
        SQL_TIME_STRUCT t{};
        if (!get_fixed(h, c, SQL_C_TYPE_TIME, t)) return {};
        if (t.hour > 23 || t.minute > 59 || t.second > 59)
            out_of_range(col, fmt::format("{:02}:{:02}:{:02}", t.hour, t.minute, t.second));
        return Poco::Data::Time(t.hour, t.minute, t.second);
    }
    case kDateTime: {
        SQL_TIMESTAMP_STRUCT ts{};
        if (!get_fixed(h, c, SQL_C_TYPE_TIMESTAMP, ts)) return {};
        if (!Poco::DateTime::isValid(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second))
            RefuseDateWithoutHostNumber(col.name, fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", ts.year, ts.month,
                                                              ts.day, ts.hour, ts.minute, ts.second));
        const int micro = static_cast<int>(ts.fraction / 1000u);  // the fraction counts nanoseconds
        return Poco::DateTime(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, micro / 1000, micro % 1000);
    }
    case kWString: {
        std::string bytes;
        if (!get_long(h, c, SQL_C_WCHAR, sizeof(SQLWCHAR), bytes)) return {};
        Poco::UTF16String text(bytes.size() / sizeof(Poco::UTF16Char), 0);
        std::memcpy(text.data(), bytes.data(), text.size() * sizeof(Poco::UTF16Char));
        return text;
    }
    case kBlob: {
        std::string bytes;
        if (!get_long(h, c, SQL_C_BINARY, 0, bytes)) return {};
        return Poco::Data::BLOB(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    case kUuid: {
        std::string text;
        if (!get_long(h, c, SQL_C_CHAR, 1, text)) return {};
        Poco::UUID uuid;
        if (!uuid.tryParse(text)) out_of_range(col, text);
        return uuid;
    }
    default: {
        std::string text;
        if (!get_long(h, c, SQL_C_CHAR, 1, text)) return {};
        return text;
    }
    }
}

// ODBC cannot tell the row count of a result in advance: the rows are read
// into memory first.
class OdbcSource : public ResultSource {
public:
    OdbcSource(SQLHSTMT h, const OdbcDriverReads& reads) : columns_(describe(h)) {
        SQLRETURN rc;
        while (ok(rc = SQLFetch(h))) {
            std::vector<Poco::Dynamic::Var> row;
            row.reserve(columns_.size());
            for (std::size_t c = 0; c < columns_.size(); ++c)
                row.push_back(read_value(h, static_cast<SQLUSMALLINT>(c + 1), columns_[c], reads));
            rows_.push_back(std::move(row));
        }
        if (rc != SQL_NO_DATA) throw StatementException(h);
    }

    std::size_t columnCount() const override { return columns_.size(); }
    std::string columnName(std::size_t col) const override { return columns_[col].name; }
    int columnType(std::size_t col) const override { return columns_[col].code; }
    std::size_t rowCount() const override { return rows_.size(); }
    Poco::Dynamic::Var value(std::size_t row, std::size_t col) override { return rows_[row][col]; }

private:
    std::vector<Column> columns_;
    std::vector<std::vector<Poco::Dynamic::Var>> rows_;
};

}  // namespace

std::unique_ptr<ResultSource> ReadOdbcResult(SQLHSTMT h, const OdbcDriverReads& reads) {
    return std::make_unique<OdbcSource>(h, reads);
}

bool ReadOdbcText(SQLHSTMT h, SQLUSMALLINT col, std::string& out) { return get_long(h, col, SQL_C_CHAR, 1, out); }

}  // namespace dbi
