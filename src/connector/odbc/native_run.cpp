// Results read in blocks of rows: the columns bound to arrays
// (SQLBindCol with SQL_ATTR_ROW_ARRAY_SIZE) and fetched a block at a time,
// instead of the connector's one SQLGetData per value, one Dynamic::Var per
// value and its column containers.
//
// Only what reads exactly as the record set reads it runs so: a statement
// the session reads piecewise ("autoExtract" off) in UTF-8, with neither a
// limit, nor lists, nor output parameters, nor a procedure call or several
// SQL statements; whose columns are all integers, reals, dates, time stamps
// or texts of a bounded size; on psqlODBC and MariaDB Connector/ODBC.  (The
// SQLite driver's record sets refuse or correct most such columns value by
// value: its statements keep the connector's reading.)  Each value is
// asked of the driver in the C type the connector asks for it, and made
// into the host's value as the connector makes it, so the same driver
// conversions and the same refusals apply; what the record set corrects
// afterwards for these columns (psqlODBC's 'infinity') is corrected here.
#include "connector/odbc/odbc.h"

#include <cstring>
#include <exception>
#include <optional>

#include <sqlext.h>

#include <Poco/Any.h>
#include <Poco/Data/DataException.h>
#include <Poco/Data/Date.h>
#include <Poco/Data/MetaColumn.h>
#include <Poco/Data/ODBC/ODBCException.h>
#include <Poco/Data/ODBC/Utility.h>
#include <Poco/DateTime.h>
#include <Poco/String.h>
#include <Poco/UTFString.h>
#include <fmt/format.h>

#include "connector/gate/poco_gate.h"
#include "connector/statement/binding_check.h"
#include "connector/values/column_type.h"
#include "connector/values/sql_keywords.h"
#include "connector/values/unheld_value.h"

namespace dbi {
namespace {

using Poco::Data::ODBC::StatementException;


// Rows per fetch: large enough that the driver manager's per-call work
// vanishes, small enough that the block buffers stay a few hundred KB.
constexpr SQLULEN kBlockRows = 512;

// The connector reads text in pieces of 1024 bytes and leaves a piece's
// terminator in a value of 1024 bytes and more (record_set_text.cpp); a
// column whose values stay below that reads whole in one piece.
constexpr std::size_t kWholePiece = 1020;

bool ok(SQLRETURN rc) { return SQL_SUCCEEDED(rc); }

// How one column is read: the C type the connector asks the driver for and
// the room of one value in the block.
struct ColumnRead {
    std::string name;
    int code = kUnknown;
    SQLSMALLINT cType = 0;
    std::size_t width = 0;  // bytes of one value in the block buffer
};

std::size_t fixed_width(SQLSMALLINT cType) {
    switch (cType) {
    case SQL_C_BIT: case SQL_C_STINYINT: case SQL_C_UTINYINT: return 1;
    case SQL_C_SSHORT: case SQL_C_USHORT: return 2;
    case SQL_C_SLONG: case SQL_C_ULONG: case SQL_C_FLOAT: return 4;
    case SQL_C_SBIGINT: case SQL_C_DOUBLE: return 8;
    case SQL_C_TYPE_DATE: return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TYPE_TIMESTAMP: return sizeof(SQL_TIMESTAMP_STRUCT);
    default: return 0;
    }
}

// The C type of the connector's extraction for a column type code
// (Poco::Data::ODBC::Extractor::extract, read piecewise); 0 for what is
// not read here.
SQLSMALLINT c_type_of(int code) {
    switch (code) {
    case kBool: return SQL_C_BIT;
    case kInt8: return SQL_C_STINYINT;
    case kUInt8: return SQL_C_UTINYINT;
    case kInt16: return SQL_C_SSHORT;
    case kUInt16: return SQL_C_USHORT;
    case kInt32: return SQL_C_SLONG;
    case kUInt32: return SQL_C_ULONG;
    case kInt64: case kUInt64: return SQL_C_SBIGINT;  // the connector's own choice for both
    case kFloat: return SQL_C_FLOAT;
    case kDouble: return SQL_C_DOUBLE;
    case kString: return SQL_C_CHAR;
    case kWString: return SQL_C_WCHAR;
    case kDate: return SQL_C_TYPE_DATE;
    case kDateTime: return SQL_C_TYPE_TIMESTAMP;
    default: return 0;
    }
}

// Whether the driver's SQL type is one whose values the code's C type
// reads exactly.  Exact numerics are left to the record set, which checks
// their digits; TIME, binary, identifiers and long text too.
bool sql_type_fits(SQLSMALLINT sqlType, int code) {
    switch (sqlType) {
    case SQL_BIT: return code == kBool;
    case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT: return code >= kInt8 && code <= kUInt64;
    case SQL_REAL: return code == kFloat;
    case SQL_FLOAT: case SQL_DOUBLE: return code == kDouble;
    case SQL_CHAR: case SQL_VARCHAR: return code == kString;
    case SQL_WCHAR: case SQL_WVARCHAR: return code == kWString;
    case SQL_TYPE_DATE: return code == kDate;
    case SQL_TYPE_TIMESTAMP: return code == kDateTime;
    default: return false;
    }
}

// How each column of the compiled statement is read; none when one of them
// is not read here.  maxFieldSize bounds a text as the connector does.
std::optional<std::vector<ColumnRead>> plan_columns(Poco::Data::Statement& stmt, SQLHSTMT h, std::size_t count,
                                                    std::size_t maxFieldSize) {
    std::vector<ColumnRead> columns(count);
    for (std::size_t c = 0; c < count; ++c) {
        const Poco::Data::MetaColumn& meta = gate::MetaColumnOf(stmt, c);
        ColumnRead& col = columns[c];
        col.name = meta.name();
        col.code = static_cast<int>(meta.type());
        col.cType = c_type_of(col.code);
        if (col.cType == 0) return std::nullopt;
        SQLCHAR ignored[2];
        SQLSMALLINT nameLength = 0, sqlType = 0, scale = 0, nullable = 0;
        SQLULEN size = 0;
        const SQLRETURN rc = SQLDescribeCol(h, static_cast<SQLUSMALLINT>(c + 1), ignored, sizeof ignored,
                                            &nameLength, &sqlType, &size, &scale, &nullable);
            // The description the data layer made when it compiled the
        // statement must still hold (a driver that described it wrongly
        // now is left alone).
        if (!ok(rc) || !sql_type_fits(sqlType, col.code) || size != meta.length()) return std::nullopt;
        if (col.code == kString || col.code == kWString) {
            // Sizes count characters: four bytes hold any of them in UTF-8,
            // and two UTF-16 units.  psqlODBC reports a varchar without a
            // limit at its MaxVarcharSize (255), which then no longer bounds
            // the values.
            const std::size_t bytes = static_cast<std::size_t>(size) * 4;
            if (size == 0 || size >= 255 || bytes > kWholePiece || bytes > maxFieldSize) return std::nullopt;
            col.width = bytes + (col.code == kWString ? 2 : 1);
        } else {
            col.width = fixed_width(col.cType);
        }
    }
    return columns;
}

// A column's values, kept compact: fixed values as the driver wrote them,
// texts one after the other; one NULL mark per row.
struct ColumnValues {
    std::vector<unsigned char> fixed;
    std::vector<Poco::DateTime> dateTimes;
    std::vector<Poco::Data::Date> dates;
    std::string text;                  // texts' bytes
    std::vector<std::size_t> ends;     // where each row's text ends in `text`
    std::vector<bool> null;
};

// The block buffers of one column.
struct ColumnBlock {
    std::vector<unsigned char> data;
    std::vector<SQLLEN> indicator;
};

// The handle's state the block reading changes, put back whatever happens:
// the connector reads the handle one row at a time through SQLGetData, and
// the kept statement runs on the same handle again.
class BlockBinding {
public:
    BlockBinding(SQLHSTMT h, std::size_t columns, bool keepOpen)
        : h_(h), columns_(columns), keepOpen_(keepOpen), exceptions_(std::uncaught_exceptions()) {}
    ~BlockBinding() {
        // The driver's copy of the result is let go of at once, except on
        // MariaDB Connector/ODBC, which describes a prepared statement's
        // columns wrongly once its cursor was closed: there a result read to
        // its end stays open, as the data layer leaves it, until the next
        // execution closes it.
        if (!keepOpen_ || std::uncaught_exceptions() > exceptions_) SQLFreeStmt(h_, SQL_CLOSE);
        for (std::size_t c = 0; c < columns_; ++c)
            SQLBindCol(h_, static_cast<SQLUSMALLINT>(c + 1), SQL_C_DEFAULT, nullptr, 0, nullptr);
        SQLSetStmtAttr(h_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(h_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
    }
    BlockBinding(const BlockBinding&) = delete;
    BlockBinding& operator=(const BlockBinding&) = delete;

private:
    SQLHSTMT h_;
    std::size_t columns_;
    bool keepOpen_;
    int exceptions_;
};

class BlockSource : public ResultSource {
public:
    BlockSource(std::vector<ColumnRead> columns) : columns_(std::move(columns)), values_(columns_.size()) {}

    // Reads every row of the executed statement's result.
    void read(SQLHSTMT h) {
        std::vector<ColumnBlock> blocks(columns_.size());
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            blocks[c].data.resize(columns_[c].width * kBlockRows);
            blocks[c].indicator.resize(kBlockRows);
            if (!ok(SQLBindCol(h, static_cast<SQLUSMALLINT>(c + 1), columns_[c].cType, blocks[c].data.data(),
                               static_cast<SQLLEN>(columns_[c].width), blocks[c].indicator.data())))
                throw StatementException(h, "SQLBindCol()");
        }
        SQLULEN fetched = 0;
        if (!ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlockRows), 0)) ||
            !ok(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)))
            throw StatementException(h, "SQLSetStmtAttr()");
        for (;;) {
            fetched = 0;
            const SQLRETURN rc = SQLFetch(h);
            if (rc == SQL_NO_DATA) break;
            if (!ok(rc)) throw StatementException(h, "SQLFetch()");
            for (std::size_t c = 0; c < columns_.size(); ++c) keep(c, blocks[c], fetched);
            rows_ += fetched;
        }
    }

    // What the record set refuses once its rows are read: refused when the
    // rows are first looked at, as the record set's columns are made then.
    void find_misread(const OdbcDriverReads& reads) {
        if (!reads.infinityAsLastSecond) return;
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (columns_[c].code != kDateTime) continue;
            for (std::size_t row = 0; row < rows_; ++row) {
                if (values_[c].null[row]) continue;
                const Poco::DateTime& dt = values_[c].dateTimes[row];
                if (dt.year() == 9999 && dt.month() == 12 && dt.day() == 31 && dt.hour() == 23 &&
                    dt.minute() == 59 && dt.second() == 59 && dt.millisecond() == 0 && dt.microsecond() == 0)
                    refused_ = columns_[c].name;
                if (refused_) return;
            }
        }
    }

    std::size_t columnCount() const override {
        refuse();
        return columns_.size();
    }
    std::string columnName(std::size_t col) const override {
        refuse();
        return columns_[col].name;
    }
    int columnType(std::size_t col) const override {
        refuse();
        return columns_[col].code;
    }
    std::size_t rowCount() const override {
        refuse();
        return rows_;
    }

    Poco::Dynamic::Var value(std::size_t row, std::size_t col) override {
        refuse();
        const ColumnValues& v = values_[col];
        if (v.null[row]) return {};
        const unsigned char* at = v.fixed.data() + row * columns_[col].width;
        switch (columns_[col].code) {
        case kBool: return bool(*at != 0);
        case kInt8: return load<Poco::Int8>(at);
        case kUInt8: return load<Poco::UInt8>(at);
        case kInt16: return load<Poco::Int16>(at);
        case kUInt16: return load<Poco::UInt16>(at);
        case kInt32: return load<Poco::Int32>(at);
        case kUInt32: return load<Poco::UInt32>(at);
        case kInt64: return load<Poco::Int64>(at);
        case kUInt64: return load<Poco::UInt64>(at);
        case kFloat: return load<float>(at);
        case kDouble: return load<double>(at);
        case kDate: return v.dates[row];
        case kDateTime: return v.dateTimes[row];
        case kString: return std::string(v.text, text_begin(v, row), v.ends[row] - text_begin(v, row));
        case kWString: {
            const std::size_t begin = text_begin(v, row);
            Poco::UTF16String text((v.ends[row] - begin) / sizeof(Poco::UTF16Char), 0);
            std::memcpy(text.data(), v.text.data() + begin, text.size() * sizeof(Poco::UTF16Char));
            return text;
        }
        default: return {};
        }
    }

private:
    template <class T>
    static T load(const unsigned char* at) {
        T v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }

    void refuse() const {
        if (refused_) RefuseInfinityStandIn(*refused_);
    }

    static std::size_t text_begin(const ColumnValues& v, std::size_t row) { return row == 0 ? 0 : v.ends[row - 1]; }

    // A date the host cannot hold is refused as the connector's reading
    // refuses it (odbc/binary_extractor.h), naming the column.
    template <class F>
    void make_date(const ColumnRead& col, F&& make) const {
        try {
            make();
        } catch (const Poco::LogicException&) {  // Date's InvalidArgument, DateTime's AssertionViolation
            RefuseUnheldValue(col.name,
                              "the driver delivers a date with a day or month 0, which has no host date number");
        }
    }

    void keep(std::size_t c, const ColumnBlock& block, SQLULEN fetched) {
        const ColumnRead& col = columns_[c];
        ColumnValues& v = values_[c];
        for (SQLULEN r = 0; r < fetched; ++r) {
            const SQLLEN indicator = block.indicator[r];
            const unsigned char* at = block.data.data() + r * col.width;
            const bool isNull = indicator == SQL_NULL_DATA;
            v.null.push_back(isNull);
            switch (col.code) {
            case kDate: {
                v.dates.emplace_back();
                if (!isNull)
                    make_date(col, [&] {
                        SQL_DATE_STRUCT d;
                        std::memcpy(&d, at, sizeof d);
                        Poco::Data::ODBC::Utility::dateSync(v.dates.back(), d);
                    });
                break;
            }
            case kDateTime: {
                v.dateTimes.emplace_back();
                if (!isNull)
                    make_date(col, [&] {
                        SQL_TIMESTAMP_STRUCT ts;
                        std::memcpy(&ts, at, sizeof ts);
                        Poco::Data::ODBC::Utility::dateTimeSync(v.dateTimes.back(), ts);
                    });
                break;
            }
            case kString: case kWString: {
                const std::size_t terminator = col.code == kWString ? 2 : 1;
                std::size_t length = isNull ? 0 : static_cast<std::size_t>(indicator);
                // A value cut at its room (which the size rule makes room
                // for) would be wrong: refused rather than delivered short.
                if (!isNull && (indicator == SQL_NO_TOTAL || length + terminator > col.width))
                    throw Poco::Data::DataException(fmt::format(
                        "column {}: the ODBC driver delivered a text longer than the column's declared size; run "
                        "the statement with dbi_exec_direct",
                        col.name));
                v.text.append(reinterpret_cast<const char*>(at), length);
                v.ends.push_back(v.text.size());
                break;
            }
            default:
                v.fixed.insert(v.fixed.end(), at, at + col.width);
                break;
            }
        }
    }

    std::vector<ColumnRead> columns_;
    std::vector<ColumnValues> values_;
    std::size_t rows_ = 0;
    std::optional<std::string> refused_;  // the column of a value the record set refuses
};

bool keeps_descriptions_open(const std::string& dbms) {
    return Poco::icompare(dbms, "MariaDB") == 0 || Poco::icompare(dbms, "MySQL") == 0;
}

bool driver_reads_blocks(const std::string& dbms) {
    return Poco::icompare(dbms, "PostgreSQL") == 0 || Poco::icompare(dbms, "MariaDB") == 0 ||
           Poco::icompare(dbms, "MySQL") == 0;
}

// One query, perhaps ended by a semicolon: a text of several statements,
// or a procedure call, may have several results, which the data sets of
// the connector's reading follow.
bool single_query(const std::string& sql) {
    const std::string word = FirstKeyword(sql);
    if (word != "SELECT" && word != "WITH" && word != "VALUES") return false;
    const std::size_t semicolon = sql.find(';');
    return semicolon == std::string::npos || sql.find_first_not_of(" \t\r\n;", semicolon) == std::string::npos;
}

bool reads_piecewise_utf8(Poco::Data::Session& session) {
    try {
        if (session.getFeature("autoExtract")) return false;
        const std::string encoding = Poco::RefAnyCast<std::string>(session.getProperty("dbEncoding"));
        return Poco::icompare(encoding, "UTF-8") == 0 || Poco::icompare(encoding, "UTF8") == 0;
    } catch (const Poco::Exception&) {
        return false;
    }
}

// Bindings of one row of input values each.
bool single_row_inputs(Poco::Data::StatementImpl& impl) {
    for (const Poco::Data::AbstractBinding::Ptr& binding : gate::BindingsOf(impl)) {
        if (binding->getDirection() != Poco::Data::AbstractBinder::PD_IN || binding->isBulk() ||
            binding->numOfRowsHandled() != 1 || !binding->canBind())
            return false;
    }
    return true;
}

// The statement's state when the data layer would run it now: first
// execution or done with the last; anything else it refuses itself.
bool may_run(Poco::Data::Statement& stmt, Poco::Data::StatementImpl& impl, const Connector& connector) {
    if (connector.backend != Backend::ODBC) return false;
    if (!driver_reads_blocks(connector.dbms) || stmt.isAsync()) return false;
    if (!(stmt.initialized() || stmt.done())) return false;
    const gate::ExtractionLimits limits = gate::ExtractionLimitsOf(impl);
    if (limits.upper.value() != Poco::Data::Limit::LIMIT_UNLIMITED || limits.lower != 0) return false;
    if (!single_query(impl.toString())) return false;
    Poco::Data::Session session = gate::SessionOf(stmt);
    if (!session.isConnected() || !reads_piecewise_utf8(session)) return false;
    return true;
}

// How the compiled statement's columns are read; none when it does not
// run here.
std::optional<std::vector<ColumnRead>> plan(Poco::Data::Statement& stmt, Poco::Data::StatementImpl& impl,
                                            SQLHSTMT h) {
    if (!single_row_inputs(impl)) return std::nullopt;
    const std::size_t count = gate::ColumnsReturnedOf(impl);
    if (count == 0) return std::nullopt;
    std::size_t maxFieldSize = 1024;  // the connector's default
    try {
        maxFieldSize = Poco::AnyCast<std::size_t>(gate::SessionOf(stmt).getProperty("maxFieldSize"));
    } catch (const Poco::Exception&) {
    }
    return plan_columns(stmt, h, count, maxFieldSize);
}

}  // namespace

std::optional<NativeRun> RunOdbcNatively(Poco::Data::Statement& stmt, const Connector& connector,
                                         BindingCheck check) {
    Poco::Data::StatementImpl::Ptr implPtr = gate::ImplOf(stmt);
    if (!implPtr) return std::nullopt;
    Poco::Data::StatementImpl& impl = *implPtr;
    if (!may_run(stmt, impl, connector)) return std::nullopt;
    auto* h = static_cast<SQLHSTMT>(gate::OdbcStatementHandleOf(impl));
    if (h == nullptr) return std::nullopt;

    // The values against the text first, as the data layer's run checks them.
    if (check == BindingCheck::Run) CheckBindings(stmt, connector);
    // As Statement::execute() begins: a statement run before starts afresh.
    if (stmt.done()) impl.reset();
    gate::ResetExtraction(impl);
    try {
        gate::CompileStatement(impl);
    } catch (const Poco::Exception&) {
        // The driver refused the text: that is the statement's failure, as
        // the data layer's execute() would report it.  The data layer cannot
        // take the statement over now: its values were never bound, and its
        // reset would fail on them.
        gate::MarkStatementDone(impl);
        throw;
    }
    std::optional<std::vector<ColumnRead>> columns;
    try {
        columns = plan(stmt, impl, h);
    } catch (const Poco::Exception&) {
        // Left to the data layer, which reads the columns its way.
    }
    if (!columns) {
        // Reset or compiled, it would be refused as "still executing"; done,
        // the data layer's execute() resets it and compiles it as needed.
        gate::MarkStatementDone(impl);
        return std::nullopt;
    }

    NativeRun run;
    const std::size_t count = columns->size();
    auto source = std::make_unique<BlockSource>(std::move(*columns));
    try {
        const std::unique_ptr<OdbcQueryTimeout> timeout = LimitOdbcStatement(impl, connector);
        try {
            BlockBinding binding(h, count, keeps_descriptions_open(connector.dbms));
            ExecuteOdbcBound(impl);
            source->read(h);
            // As the data layer counts a result without rows.
            run.affected = source->rowCount();
            if (run.affected == 0) {
                const std::size_t affected = gate::AffectedRowsOf(impl);
                if (static_cast<int>(affected) > 0) run.affected = affected;
            }
        } catch (const Poco::Exception& error) {
            if (timeout && timeout->stopped(error.message()))
                throw Poco::Data::ODBC::ODBCException(QueryTimeoutMessage(timeout->seconds(), error.message()));
            throw;
        }
    } catch (...) {
        gate::MarkStatementDone(impl);
        throw;
    }
    gate::MarkStatementDone(impl);
    source->find_misread(OdbcDriverReadsOf(connector.dbms));
    run.rows = std::move(source);
    return run;
}

}  // namespace dbi
