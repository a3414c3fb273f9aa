#include "connector/statement/output_parameter.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include <Poco/Data/AbstractBinding.h>
#include <Poco/Data/DataException.h>
#include <Poco/Data/Date.h>
#include <Poco/Data/ODBC/ODBCException.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/Exception.h>
#include <Poco/String.h>
#include <Poco/UTFString.h>
#include <Poco/UnicodeConverter.h>
#include <fmt/format.h>

#include "connector/values/column_type.h"
#include "connector/values/native_text.h"
#include "connector/odbc/odbc.h"
#include "connector/gate/poco_gate.h"

namespace dbi {
namespace {

// How the parameter is declared to the driver: the SQL type decides the
// type the database is sent (and so which procedure PostgreSQL picks).
struct SqlShape {
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
};

constexpr std::size_t kScalarText = 64;  // any number, date or time as text, with room

std::optional<SqlShape> shape_of(int code) {
    switch (code) {
    case kBool: return SqlShape{SQL_BIT, 1, 0};
    // Each integer goes as the narrowest signed type that holds all its
    // values: PostgreSQL has no TINYINT and no unsigned types.
    case kInt8: case kUInt8: case kInt16: return SqlShape{SQL_SMALLINT, 5, 0};
    case kUInt16: case kInt32: return SqlShape{SQL_INTEGER, 10, 0};
    case kUInt32: case kInt64: return SqlShape{SQL_BIGINT, 19, 0};
    case kUInt64: return SqlShape{SQL_NUMERIC, 20, 0};
    case kFloat: return SqlShape{SQL_REAL, 7, 0};
    case kDouble: return SqlShape{SQL_DOUBLE, 15, 0};
    case kString: case kWString: return SqlShape{SQL_VARCHAR, 0, 0};
    case kDate: return SqlShape{SQL_TYPE_DATE, 10, 0};
    case kTime: return SqlShape{SQL_TYPE_TIME, 15, 6};
    case kDateTime: return SqlShape{SQL_TYPE_TIMESTAMP, 26, 6};
    default: return std::nullopt;
    }
}

std::string fraction_text(int micro) { return micro == 0 ? std::string() : fmt::format(".{:06}", micro); }

std::string time_text(int hour, int minute, int second, int micro) {
    return fmt::format("{:02}:{:02}:{:02}", hour, minute, second) + fraction_text(micro);
}

[[noreturn]] void not_of_kind(int code, const Poco::Dynamic::Var& input, const std::string& what) {
    throw Poco::InvalidArgumentException(fmt::format("{}: an input of type {} cannot be sent as {}; pass a {} value",
                                                     what, input.type().name(), column_type_name(code),
                                                     column_type_name(code)));
}

// The input as the text the driver converts to the parameter's SQL type.
std::string input_text(int code, const Poco::Dynamic::Var& input, const std::string& what) {
    try {
        switch (code) {
        case kBool: return input.convert<bool>() ? "1" : "0";
        case kUInt64: return std::to_string(input.convert<Poco::UInt64>());
        case kInt8: case kUInt8: case kInt16: case kUInt16: case kInt32: case kUInt32: case kInt64:
            return std::to_string(input.convert<Poco::Int64>());
        // The shortest text that reads back as the same value.
        case kFloat: return fmt::format("{}", input.convert<float>());
        case kDouble: return fmt::format("{}", input.convert<double>());
        case kWString:
            if (input.type() == typeid(Poco::UTF16String)) {
                std::string utf8;
                Poco::UnicodeConverter::convert(input.extract<Poco::UTF16String>(), utf8);
                return utf8;
            }
            return input.convert<std::string>();
        case kString: return input.convert<std::string>();
        case kDate:
            if (input.type() == typeid(Poco::Data::Date)) {
                const auto& d = input.extract<Poco::Data::Date>();
                return fmt::format("{:04}-{:02}-{:02}", d.year(), d.month(), d.day());
            }
            break;
        case kTime:
            if (input.type() == typeid(Poco::Data::Time)) {
                const auto& t = input.extract<Poco::Data::Time>();
                return time_text(t.hour(), t.minute(), t.second(), 0);
            }
            break;
        case kDateTime:
            if (input.type() == typeid(Poco::DateTime)) {
                const auto& dt = input.extract<Poco::DateTime>();
                return fmt::format("{:04}-{:02}-{:02} ", dt.year(), dt.month(), dt.day()) +
                       time_text(dt.hour(), dt.minute(), dt.second(), dt.millisecond() * 1000 + dt.microsecond());
            }
            break;
        default: break;
        }
    } catch (const Poco::Exception&) {
        // a Var that does not convert: reported below with the kind it needs
    }
    not_of_kind(code, input, what);
}

// One parameter's buffer and indicator, shared by the statement's binding
// (which hands them to the driver) and the caller (who reads the value).
class OdbcOutputParameter : public OutputParameter {
public:
    // emptyIsNull: the driver writes an empty text for the NULL of a
    // parameter sent as NULL.
    OdbcOutputParameter(int code, SqlShape shape, SQLSMALLINT direction, std::optional<std::string> input,
                        std::size_t textRoom, bool emptyIsNull, std::string what)
        : code_(code),
          shape_(shape),
          direction_(direction),
          input_(std::move(input)),
          emptyIsNull_(emptyIsNull && !input_),
          what_(std::move(what)) {
        const std::size_t room = std::max(textRoom, input_ ? input_->size() : 0);
        buffer_.assign(room + 1, '\0');  // and the terminator
        if (shape_.columnSize == 0) shape_.columnSize = room;
    }

    // Before every execution: the input again (the driver overwrote it
    // with the previous execution's output).  An indicator the driver
    // leaves as it was sent means NULL (connector/statement/output_parameter.h).
    void bind(SQLHSTMT h, SQLUSMALLINT number) {
        std::fill(buffer_.begin(), buffer_.end(), '\0');
        if (input_) {
            std::copy(input_->begin(), input_->end(), buffer_.begin());
            indicator_ = SQL_NTS;
        } else {
            indicator_ = SQL_NULL_DATA;
        }
        const SQLRETURN rc = SQLBindParameter(h, number, direction_, SQL_C_CHAR, shape_.sqlType, shape_.columnSize,
                                              shape_.digits, buffer_.data(), static_cast<SQLLEN>(buffer_.size()),
                                              &indicator_);
        if (!SQL_SUCCEEDED(rc)) throw Poco::Data::ODBC::StatementException(h, "SQLBindParameter(" + what_ + ")");
    }

    Poco::Dynamic::Var value() const override {
        if (indicator_ == SQL_NULL_DATA || indicator_ == SQL_NTS || (indicator_ == 0 && emptyIsNull_)) return {};
        if (indicator_ < 0 || static_cast<std::size_t>(indicator_) >= buffer_.size())
            throw Poco::Data::DataException(fmt::format(
                "{}: the value returned is longer than the {} bytes its buffer holds and was cut; raise the "
                "session's maxFieldSize",
                what_, buffer_.size() - 1));
        const std::string_view text(buffer_.data(), static_cast<std::size_t>(indicator_));
        if (code_ == kString) return std::string(text);
        if (code_ == kWString) {
            Poco::UTF16String wide;
            Poco::UnicodeConverter::convert(std::string(text), wide);
            return wide;
        }
        try {
            return TextToValue(code_, text, what_);
        } catch (const Poco::Data::DataException&) {
            throw Poco::Data::DataException(fmt::format("{}: the driver returned '{}', which does not read as {}",
                                                        what_, text, column_type_name(code_)));
        }
    }

private:
    int code_;
    SqlShape shape_;
    SQLSMALLINT direction_;
    std::optional<std::string> input_;
    bool emptyIsNull_;
    std::string what_;
    std::vector<char> buffer_;
    SQLLEN indicator_ = SQL_NULL_DATA;
};

// Binds the parameter at its marker for every execution of the statement,
// beside the connector's own bindings (which it passes over).
class OutputBinding : public Poco::Data::AbstractBinding {
public:
    OutputBinding(std::shared_ptr<OdbcOutputParameter> parameter, SQLHSTMT h, Direction direction)
        : AbstractBinding("", direction), parameter_(std::move(parameter)), h_(h) {}

    std::size_t numOfColumnsHandled() const override { return 1; }
    std::size_t numOfRowsHandled() const override { return 1; }
    bool canBind() const override { return !bound_; }
    void reset() override { bound_ = false; }
    void bind(std::size_t pos) override {
        parameter_->bind(h_, static_cast<SQLUSMALLINT>(pos + 1));
        bound_ = true;
    }

private:
    std::shared_ptr<OdbcOutputParameter> parameter_;
    SQLHSTMT h_;  // the statement's own, alive as long as this binding
    bool bound_ = false;
};

// What MariaDB Connector/ODBC needs done its own way (connector/statement/output_parameter.h).
struct DriverWays {
    // It reports NULL only by leaving an input-output parameter's indicator
    // as it was sent (SQL_NTS); for a parameter sent as NULL it writes an
    // empty text instead.
    bool outAsInOut = false;
    // It hands a BIT parameter back as a raw byte, not as the text "0"/"1";
    // MariaDB's BOOLEAN is a TINYINT anyway.
    bool boolAsInteger = false;
};

DriverWays driver_ways(const std::string& dbms) {
    const bool mariadb = Poco::icompare(dbms, "MariaDB") == 0 || Poco::icompare(dbms, "MySQL") == 0;
    return DriverWays{mariadb, mariadb};
}

// What an OUT parameter sent as input-output carries: any valid value of
// its kind, which the server ignores.  Empty text would not convert to a
// date or time.
std::string ignored_input(int code) {
    switch (code) {
    case kString: case kWString: return {};
    case kDate: return "1970-01-01";
    case kTime: return "00:00:00";
    case kDateTime: return "1970-01-01 00:00:00";
    default: return "0";
    }
}

}  // namespace

OutputParameterPtr BindOutputParameter(Poco::Data::Statement& stmt, const Connector& connector, int typeCode,
                                       bool inputOutput, const Poco::Dynamic::Var& input, const std::string& what) {
    if (!connector.can.output_parameters)
        throw Poco::Data::NotSupportedException(fmt::format(
            "{}: output parameters (out, io) come back only on ODBC sessions whose driver returns them; this {} "
            "session's does not, so bind the value as input",
            what, connector.name.empty() ? std::string("unknown") : connector.name));
    const std::optional<SqlShape> shape = shape_of(typeCode);
    if (!shape)
        throw Poco::InvalidArgumentException(fmt::format(
            "{}: a {} value cannot be an output parameter; use a number, a string, a date, a time or a date-time",
            what, column_type_name(typeCode)));
    Poco::Data::StatementImpl& impl = *gate::ImplOf(stmt);
    auto h = static_cast<SQLHSTMT>(gate::OdbcStatementHandleOf(impl));
    if (h == SQL_NULL_HSTMT) throw Poco::Data::NotSupportedException(what + ": the statement has no ODBC statement handle");

    const DriverWays ways = driver_ways(connector.dbms);
    SqlShape declared = *shape;
    if (typeCode == kBool && ways.boolAsInteger) declared = SqlShape{SQL_SMALLINT, 5, 0};
    std::optional<std::string> sent;
    if (inputOutput && !input.isEmpty()) sent = input_text(typeCode, input, what);
    SQLSMALLINT direction = inputOutput ? SQL_PARAM_INPUT_OUTPUT : SQL_PARAM_OUTPUT;
    if (!inputOutput && ways.outAsInOut) {
        direction = SQL_PARAM_INPUT_OUTPUT;
        sent = ignored_input(typeCode);
    }
    const bool text = typeCode == kString || typeCode == kWString;
    Poco::Data::Session session = gate::SessionOf(stmt);
    const std::size_t room = text ? OdbcMaxFieldSize(session) : kScalarText;
    auto parameter = std::make_shared<OdbcOutputParameter>(typeCode, declared, direction, std::move(sent), room,
                                                          ways.outAsInOut, what);
    stmt.addBind(new OutputBinding(parameter, h,
                                   inputOutput ? Poco::Data::AbstractBinding::PD_IN_OUT
                                               : Poco::Data::AbstractBinding::PD_OUT));
    return parameter;
}

}  // namespace dbi
