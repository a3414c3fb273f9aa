// Statements on MySQL and MariaDB sessions run through the client library's
// prepared-statement calls, without the data layer's execution machinery.
//
// POCO 1.11 compiles a statement again on every execution: it sizes and
// zeroes a fetch buffer of each column's maximum length (256 KB for a TEXT
// column in utf8mb4), binds the result again, and copies every row into
// its record set's columns before the plug-in converts them once more.
// Here a statement keeps its own prepared handle and result buffers, bound
// once per statement; one execution is one round trip, and the rows are
// read straight from the buffers into a compact copy that the conversion
// to host values reads.
//
// What the script sees stays what the record-set path gives it: the same
// column names and type codes (TEXT as text, DECIMAL as a double checked
// against its declared digits, dates, times and date-times read from
// MySQL's text of them), the same refusals of columns the record-set path
// cannot read, and the same errors with the same messages.  The parameter
// values are bound by the connector's own binder, so they reach the server
// exactly as before.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <mysql/mysql.h>

#include <Poco/Data/DataException.h>
#include <Poco/Data/Date.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/MySQL/Binder.h>
#include <Poco/Data/MySQL/MySQLException.h>
#include <Poco/Exception.h>
#include <fmt/format.h>

#include "connector/gate/poco_gate.h"
#include "connector/mysql/mysql.h"
#include "connector/statement/binding_check.h"
#include "connector/statement/kept_statement.h"
#include "connector/values/column_type.h"
#include "connector/values/decimal_double.h"
#include "connector/values/native_text.h"

namespace dbi {

namespace {

bool is_blob_family(int type) {
    return type == MYSQL_TYPE_TINY_BLOB || type == MYSQL_TYPE_MEDIUM_BLOB || type == MYSQL_TYPE_LONG_BLOB ||
           type == MYSQL_TYPE_BLOB;
}

bool is_unsigned(const MySqlColumn& c) { return (c.flags & UNSIGNED_FLAG) != 0; }

// The type code the record-set path gives a column (after its corrections)
// and the buffer type it is fetched in.
struct ColumnPlan {
    int code = kString;
    enum_field_types fetchAs = MYSQL_TYPE_STRING;
    bool variable = false;  // bytes of any length
};

ColumnPlan plan_of(const MySqlColumn& c) {
    switch (c.type) {
    case MYSQL_TYPE_TINY: return {is_unsigned(c) ? kUInt8 : kInt8, MYSQL_TYPE_LONGLONG};
    case MYSQL_TYPE_SHORT: return {is_unsigned(c) ? kUInt16 : kInt16, MYSQL_TYPE_LONGLONG};
    case MYSQL_TYPE_INT24: case MYSQL_TYPE_LONG: return {is_unsigned(c) ? kUInt32 : kInt32, MYSQL_TYPE_LONGLONG};
    case MYSQL_TYPE_LONGLONG: return {is_unsigned(c) ? kUInt64 : kInt64, MYSQL_TYPE_LONGLONG};
    case MYSQL_TYPE_FLOAT: return {kFloat, MYSQL_TYPE_FLOAT};
    // The data layer reads DECIMAL through the client library's conversion
    // to a double; so does this.
    case MYSQL_TYPE_DOUBLE: case MYSQL_TYPE_DECIMAL: case MYSQL_TYPE_NEWDECIMAL: return {kDouble, MYSQL_TYPE_DOUBLE};
    case MYSQL_TYPE_DATE: case MYSQL_TYPE_NEWDATE: return {kDate, MYSQL_TYPE_DATE};
    case MYSQL_TYPE_TIME: return {kTime, MYSQL_TYPE_TIME};
    case MYSQL_TYPE_DATETIME: return {kDateTime, MYSQL_TYPE_DATETIME};
    default: break;
    }
    if (is_blob_family(c.type))
        return {c.charset == kMySqlBinaryCharset ? kBlob : kClob, MYSQL_TYPE_BLOB, true};
    return {kString, MYSQL_TYPE_STRING, true};
}

// The bytes a variable column's buffer holds before a longer value is
// fetched on its own.
constexpr unsigned long kInlineBytes = 256;

// One column's values of every row: numbers in `numbers` (integers as their
// 64-bit pattern, reals as doubles), bytes one after another in `bytes`
// up to `ends`, times in the fields the library gives them, packed.
// MYSQL_TIME's fields in 16 bytes instead of 40: a fetch of dates keeps
// one per row.
struct PackedTime {
    uint32_t hour = 0;  // a TIME's hours run past a day
    uint32_t second_part = 0;
    uint16_t year = 0;
    uint8_t month = 0, day = 0, minute = 0, second = 0;
    bool neg = false;

    static PackedTime Of(const MYSQL_TIME& t) {
        PackedTime p;
        p.hour = t.hour;
        p.second_part = static_cast<uint32_t>(t.second_part);
        p.year = static_cast<uint16_t>(t.year);
        p.month = static_cast<uint8_t>(t.month);
        p.day = static_cast<uint8_t>(t.day);
        p.minute = static_cast<uint8_t>(t.minute);
        p.second = static_cast<uint8_t>(t.second);
        p.neg = t.neg != 0;
        return p;
    }
    MYSQL_TIME unpacked() const {
        MYSQL_TIME t{};
        t.year = year;
        t.month = month;
        t.day = day;
        t.hour = hour;
        t.minute = minute;
        t.second = second;
        t.second_part = second_part;
        t.neg = neg;
        return t;
    }
};

struct ColumnValues {
    std::vector<unsigned char> nulls;
    std::vector<int64_t> numbers;
    std::vector<double> reals;
    std::string bytes;
    std::vector<std::size_t> ends;
    std::vector<PackedTime> times;
};

struct NativeColumn {
    MySqlColumn meta;
    ColumnPlan plan;
    int decimalPrecision = -1;  // > kDoubleDigits: each value is checked
};

// The rows of one execution, copied out of the client library.
class NativeRows : public ResultSource {
public:
    explicit NativeRows(std::shared_ptr<const std::vector<NativeColumn>> columns)
        : columns_(std::move(columns)), values_(columns_->size()) {}

    std::size_t columnCount() const override { return columns_->size(); }
    std::string columnName(std::size_t col) const override { return (*columns_)[col].meta.name; }
    int columnType(std::size_t col) const override { return (*columns_)[col].plan.code; }
    std::size_t rowCount() const override { return rows_; }

    Poco::Dynamic::Var value(std::size_t row, std::size_t col) override {
        const ColumnValues& v = values_[col];
        if (v.nulls[row] != 0) return {};
        const NativeColumn& c = (*columns_)[col];
        switch (c.plan.code) {
        case kInt8: return static_cast<Poco::Int8>(v.numbers[row]);
        case kUInt8: return static_cast<Poco::UInt8>(v.numbers[row]);
        case kInt16: return static_cast<Poco::Int16>(v.numbers[row]);
        case kUInt16: return static_cast<Poco::UInt16>(v.numbers[row]);
        case kInt32: return static_cast<Poco::Int32>(v.numbers[row]);
        case kUInt32: return static_cast<Poco::UInt32>(v.numbers[row]);
        case kInt64: return static_cast<Poco::Int64>(v.numbers[row]);
        case kUInt64: return static_cast<Poco::UInt64>(v.numbers[row]);
        case kFloat: return static_cast<float>(v.reals[row]);
        case kDouble: return decimal_checked(c, v.reals[row], row);
        case kDate: case kTime: case kDateTime: return time_value(c, v.times[row]);
        default: break;
        }
        const std::size_t begin = row == 0 ? 0 : v.ends[row - 1];
        const char* data = v.bytes.data() + begin;
        const std::size_t size = v.ends[row] - begin;
        if (c.plan.code == kBlob) return Poco::Data::BLOB(reinterpret_cast<const unsigned char*>(data), size);
        if (c.plan.code == kClob) return Poco::Data::CLOB(data, size);
        return std::string(data, size);
    }

    // Appends the row the statement fetched last.
    void take_row(MYSQL_STMT* stmt, std::vector<MYSQL_BIND>& binds, std::vector<unsigned long>& lengths,
                  std::vector<my_bool>& nulls, std::vector<std::string>& inlineBytes,
                  std::vector<int64_t>& numbers, std::vector<double>& reals, std::vector<MYSQL_TIME>& times);

private:
    // What reading MySQL's text of the value gives (TextToValue), made
    // straight from its fields when it is an ordinary date, time of day or
    // date-time; anything else (negative times, times beyond a day, dates
    // the calendar lacks) goes through the text, which says why.
    static Poco::Dynamic::Var time_value(const NativeColumn& c, const PackedTime& t) {
        const int year = t.year, month = t.month, day = t.day;
        const int hour = static_cast<int>(t.hour), minute = static_cast<int>(t.minute);
        const int second = static_cast<int>(t.second);
        switch (c.plan.code) {
        case kDate:
            if (Poco::DateTime::isValid(year, month, day)) return Poco::Data::Date(year, month, day);
            break;
        case kTime:
            if (!t.neg && day == 0 && hour <= 23 && minute <= 59 && second <= 59)
                return Poco::Data::Time(hour, minute, second);
            break;
        default:
            if (Poco::DateTime::isValid(year, month, day, hour, minute, second))
                return Poco::DateTime(year, month, day, hour, minute, second,
                                      static_cast<int>(t.second_part / 1000), static_cast<int>(t.second_part % 1000));
            break;
        }
        return TextToValue(c.plan.code, MySqlTimeText(t.unpacked(), c.plan.code), c.meta.name);
    }

    static Poco::Dynamic::Var decimal_checked(const NativeColumn& c, double value, std::size_t row) {
        if (c.decimalPrecision <= kDoubleDigits) return value;
        return CheckedDecimalDouble(value, c.meta.name, c.decimalPrecision, static_cast<int>(c.meta.decimals), "MySQL",
                                    fmt::format("CAST({} AS CHAR)", c.meta.name), row);
    }

    std::shared_ptr<const std::vector<NativeColumn>> columns_;
    std::vector<ColumnValues> values_;
    std::size_t rows_ = 0;
};

void NativeRows::take_row(MYSQL_STMT* stmt, std::vector<MYSQL_BIND>& binds, std::vector<unsigned long>& lengths,
                          std::vector<my_bool>& nulls, std::vector<std::string>& inlineBytes,
                          std::vector<int64_t>& numbers, std::vector<double>& reals, std::vector<MYSQL_TIME>& times) {
    for (std::size_t c = 0; c < values_.size(); ++c) {
        ColumnValues& v = values_[c];
        const ColumnPlan& plan = (*columns_)[c].plan;
        const bool isNull = nulls[c] != 0;
        v.nulls.push_back(isNull ? 1 : 0);
        if (plan.variable) {
            if (!isNull) {
                const unsigned long size = lengths[c];
                if (size <= binds[c].buffer_length) {
                    v.bytes.append(inlineBytes[c].data(), size);
                } else {
                    // Longer than the buffer: fetched again, whole.
                    const std::size_t at = v.bytes.size();
                    v.bytes.resize(at + size);
                    MYSQL_BIND whole{};
                    whole.buffer_type = plan.fetchAs;
                    whole.buffer = v.bytes.data() + at;
                    whole.buffer_length = size;
                    unsigned long got = 0;
                    whole.length = &got;
                    if (mysql_stmt_fetch_column(stmt, &whole, static_cast<unsigned>(c), 0) != 0)
                        throw Poco::Data::MySQL::StatementException(
                            fmt::format("mysql_stmt_fetch_column({}) error", c), stmt, "");
                }
            }
            v.ends.push_back(v.bytes.size());
            continue;
        }
        switch (plan.fetchAs) {
        case MYSQL_TYPE_LONGLONG: v.numbers.push_back(isNull ? 0 : numbers[c]); break;
        case MYSQL_TYPE_FLOAT: {
            float f = 0;
            std::memcpy(&f, &reals[c], sizeof f);
            v.reals.push_back(isNull ? 0.0 : static_cast<double>(f));
            break;
        }
        case MYSQL_TYPE_DOUBLE: v.reals.push_back(isNull ? 0.0 : reals[c]); break;
        default: v.times.push_back(isNull ? PackedTime() : PackedTime::Of(times[c])); break;
        }
    }
    ++rows_;
}

}  // namespace

// A MySQL statement's own prepared handle and result buffers.
class MySqlNativeStatement {
public:
    ~MySqlNativeStatement() { close(); }

    // Prepared for `sql` on `mysql` (again when the session's connection
    // is another one); throws what the data layer's preparation throws.
    void prepare(MYSQL* mysql, const std::string& sql) {
        if (stmt_ != nullptr && mysql_ == mysql && sql_ == sql) return;
        close();
        stmt_ = mysql_stmt_init(mysql);
        if (stmt_ == nullptr) throw Poco::Data::MySQL::StatementException("mysql_stmt_init error");
        mysql_ = mysql;
        if (mysql_stmt_prepare(stmt_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
            Poco::Data::MySQL::StatementException error("mysql_stmt_prepare error", stmt_, sql);
            const std::string advice = MySqlSeveralStatementsAdvice(mysql_stmt_errno(stmt_), sql);
            // Kind and code kept, the advice after the server's words.
            if (!advice.empty())
                error.Poco::Exception::operator=(Poco::Exception(error.message() + advice, error.code()));
            close();
            throw error;
        }
        sql_ = sql;
        std::vector<MySqlColumn> columns = PreparedMySqlColumns(stmt_);
        try {
            RefuseUnreadableMySqlColumns(columns);
        } catch (...) {
            close();
            throw;
        }
        bind_columns(std::move(columns));
    }

    MYSQL_STMT* handle() const { return stmt_; }
    const std::string& sql() const { return sql_; }

    // After an execution: the rows.  Their columns are read in the types
    // the statement was prepared with, as the data layer binds its buffers
    // before it executes (a marker selected as a column is described as a
    // double then, whatever value comes); a column count that changed
    // since (the server prepared the statement again by itself after its
    // tables changed) is refused as a kept statement gone stale.
    std::unique_ptr<NativeRows> read_rows() {
        const unsigned now = mysql_stmt_field_count(stmt_);
        if (now != columns_->size()) {
            mysql_stmt_free_result(stmt_);
            throw Poco::Data::DataException(fmt::format(
                "the result columns of a kept statement changed: {} now, {} when it was made", now, columns_->size()));
        }
        auto rows = std::make_unique<NativeRows>(columns_);
        if (columns_->empty()) return rows;
        struct Free {  // the connection and the handle are free for the next run, however this ends
            MYSQL_STMT* stmt;
            ~Free() { mysql_stmt_free_result(stmt); }
        } freed{stmt_};
        if (mysql_stmt_bind_result(stmt_, binds_.data()) != 0)
            throw Poco::Data::MySQL::StatementException("mysql_stmt_bind_result error ", stmt_, sql_);
        if (mysql_stmt_store_result(stmt_) != 0)
            throw Poco::Data::MySQL::StatementException("mysql_stmt_store_result error", stmt_, sql_);
        for (;;) {
            const int got = mysql_stmt_fetch(stmt_);
            if (got == MYSQL_NO_DATA) break;
            if (got != 0 && got != MYSQL_DATA_TRUNCATED)
                throw Poco::Data::MySQL::StatementException("mysql_stmt_fetch error", stmt_, sql_);
            rows->take_row(stmt_, binds_, lengths_, nulls_, inline_, numbers_, reals_, times_);
        }
        return rows;
    }

private:
    void bind_columns(std::vector<MySqlColumn> meta) {
        auto columns = std::make_shared<std::vector<NativeColumn>>();
        const std::size_t n = meta.size();
        binds_.assign(n, MYSQL_BIND{});
        lengths_.assign(n, 0);
        nulls_.assign(n, 0);
        inline_.assign(n, std::string());
        numbers_.assign(n, 0);
        reals_.assign(n, 0.0);
        times_.assign(n, MYSQL_TIME{});
        for (std::size_t c = 0; c < n; ++c) {
            NativeColumn column{std::move(meta[c]), {}, -1};
            column.plan = plan_of(column.meta);
            if (column.plan.code == kDouble) column.decimalPrecision = MySqlDecimalPrecision(column.meta);
            MYSQL_BIND& b = binds_[c];
            b.buffer_type = column.plan.fetchAs;
            b.length = &lengths_[c];
            b.is_null = &nulls_[c];
            switch (column.plan.fetchAs) {
            case MYSQL_TYPE_LONGLONG:
                b.buffer = &numbers_[c];
                b.is_unsigned = is_unsigned(column.meta);
                break;
            case MYSQL_TYPE_FLOAT: case MYSQL_TYPE_DOUBLE: b.buffer = &reals_[c]; break;
            case MYSQL_TYPE_DATE: case MYSQL_TYPE_TIME: case MYSQL_TYPE_DATETIME: b.buffer = &times_[c]; break;
            default:
                inline_[c].resize(kInlineBytes);
                b.buffer = inline_[c].data();
                b.buffer_length = kInlineBytes;
                break;
            }
            columns->push_back(std::move(column));
        }
        columns_ = std::move(columns);
    }

    void close() {
        if (stmt_ != nullptr) mysql_stmt_close(stmt_);
        stmt_ = nullptr;
        mysql_ = nullptr;
        sql_.clear();
    }

    MYSQL_STMT* stmt_ = nullptr;
    MYSQL* mysql_ = nullptr;
    std::string sql_;
    std::shared_ptr<const std::vector<NativeColumn>> columns_ = std::make_shared<std::vector<NativeColumn>>();
    // Bound to the handle as its result; addresses stay put between
    // executions (the vectors change only in bind_columns).
    std::vector<MYSQL_BIND> binds_;
    std::vector<unsigned long> lengths_;
    std::vector<my_bool> nulls_;
    std::vector<std::string> inline_;
    std::vector<int64_t> numbers_;
    std::vector<double> reals_;
    std::vector<MYSQL_TIME> times_;
};

namespace {

// Whether the statement is one this file runs: a MySQL statement of the
// plug-in's own, every value one row of input, no limit, and not paused
// by the data layer in the middle of its rows (its next execution goes on
// reading them).  Rows a run through the data layer left unread on the
// connection would be taken for the answers to this run's commands; the
// data layer's next execution reads past them, so it runs the statement
// until they are gone.
bool runs_natively(Poco::Data::Statement& stmt, Poco::Data::StatementImpl& impl) {
    if (MySqlNativeSlotOf(impl) == nullptr || MySqlRowsPending(impl)) return false;
    const Poco::Data::StatementImpl::State state = impl.getState();
    if (state != Poco::Data::StatementImpl::ST_INITIALIZED && state != Poco::Data::StatementImpl::ST_DONE &&
        state != Poco::Data::StatementImpl::ST_RESET)
        return false;
    const gate::ExtractionLimits limits = gate::ExtractionLimitsOf(impl);
    if (limits.upper.value() != Poco::Data::Limit::LIMIT_UNLIMITED || limits.lower != 0) return false;
    for (const Poco::Data::AbstractBinding::Ptr& binding : gate::BindingsOf(impl))
        if (binding->isBulk() || binding->getDirection() != Poco::Data::AbstractBinder::PD_IN) return false;
    return !BindsSeveralRows(stmt);
}

}  // namespace

std::optional<NativeRun> RunMySqlNatively(Poco::Data::Statement& stmt, const Connector& connector,
                                          BindingCheck check) {
    Poco::Data::StatementImpl::Ptr impl = gate::ImplOf(stmt);
    if (!impl || !runs_natively(stmt, *impl)) return std::nullopt;
    MYSQL* mysql = connector.mysql();
    if (mysql == nullptr) return std::nullopt;
    if (check == BindingCheck::Run) CheckBindings(stmt, connector);

    std::shared_ptr<MySqlNativeStatement>& slot = *MySqlNativeSlotOf(*impl);
    if (!slot) slot = std::make_shared<MySqlNativeStatement>();
    MySqlNativeStatement& native = *slot;
    native.prepare(mysql, stmt.toString());
    MYSQL_STMT* handle = native.handle();

    // The connector's binder fills the parameters as it does for its own
    // executions; a fresh one each time (it keeps what dates it binds).
    Poco::SharedPtr<Poco::Data::MySQL::Binder> binder(new Poco::Data::MySQL::Binder);
    std::size_t pos = 0;
    for (Poco::Data::AbstractBinding::Ptr& binding : gate::BindingsOf(*impl)) {
        binding->setBinder(binder);
        binding->reset();  // bound again from its first row
        binding->bind(pos);
        pos += binding->numOfColumnsHandled();
    }
    if (binder->size() != mysql_stmt_param_count(handle))
        throw Poco::Data::MySQL::StatementException("wrong bind parameters count", nullptr, native.sql());
    if (binder->size() > 0 && mysql_stmt_bind_param(handle, binder->getBindArray()) != 0)
        throw Poco::Data::MySQL::StatementException("mysql_stmt_bind_param() error ", handle, native.sql());
    if (mysql_stmt_execute(handle) != 0)
        throw Poco::Data::MySQL::StatementException("mysql_stmt_execute error", handle, native.sql());

    NativeRun run;
    std::unique_ptr<NativeRows> rows = native.read_rows();
    if (rows->columnCount() == 0) {
        const my_ulonglong affected = mysql_stmt_affected_rows(handle);
        run.affected = affected == static_cast<my_ulonglong>(-1) ? 0 : static_cast<std::size_t>(affected);
    } else {
        run.affected = rows->rowCount();
    }
    run.rows = std::move(rows);
    return run;
}

}  // namespace dbi
