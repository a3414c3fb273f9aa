// Direct execution on MySQL and MariaDB: mysql_real_query and
// mysql_store_result, the text protocol, which takes statements that the
// prepared protocol refuses and reads TIMESTAMP columns that the connector's
// prepared path rejects.  Values come as text and are read into the
// column's exact type; DECIMAL stays text so that no digit is lost.
#include <memory>
#include <optional>
#include <vector>

#include <mysql/mysql.h>

#include <Poco/Data/LOB.h>
#include <Poco/Data/MySQL/MySQLException.h>

#include "connector/mysql/mysql.h"
#include "connector/values/native_text.h"
#include "connector/values/column_type.h"

namespace dbi {
namespace {

using ResultPtr = std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)>;

bool is_unsigned(const MYSQL_FIELD& f) { return (f.flags & UNSIGNED_FLAG) != 0; }

// MariaDB's own data types (UUID, INET6, ...) travel as strings and are
// named in the extended metadata.
bool is_uuid(const MYSQL_FIELD& f) {
    MARIADB_CONST_STRING name{nullptr, 0};
    return mariadb_field_attr(&name, &f, MARIADB_FIELD_ATTR_DATA_TYPE_NAME) == 0 && name.length == 4 &&
           std::string_view(name.str, name.length) == "uuid";
}

int type_code(const MYSQL_FIELD& f) {
    switch (f.type) {
    case MYSQL_TYPE_TINY: return is_unsigned(f) ? kUInt8 : kInt8;
    case MYSQL_TYPE_SHORT: return is_unsigned(f) ? kUInt16 : kInt16;
    case MYSQL_TYPE_YEAR: return kInt16;
    case MYSQL_TYPE_INT24: case MYSQL_TYPE_LONG: return is_unsigned(f) ? kUInt32 : kInt32;
    case MYSQL_TYPE_LONGLONG: return is_unsigned(f) ? kUInt64 : kInt64;
    case MYSQL_TYPE_BIT: return kUInt64;
    case MYSQL_TYPE_FLOAT: return kFloat;
    case MYSQL_TYPE_DOUBLE: return kDouble;
    case MYSQL_TYPE_DATE: case MYSQL_TYPE_NEWDATE: return kDate;
    case MYSQL_TYPE_TIME: return kTime;
    case MYSQL_TYPE_DATETIME: case MYSQL_TYPE_TIMESTAMP: return kDateTime;
    case MYSQL_TYPE_TINY_BLOB: case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB: case MYSQL_TYPE_BLOB:
        return f.charsetnr == kMySqlBinaryCharset ? kBlob : kClob;  // BLOB or TEXT
    case MYSQL_TYPE_GEOMETRY: return kBlob;
    case MYSQL_TYPE_STRING: case MYSQL_TYPE_VAR_STRING: case MYSQL_TYPE_VARCHAR:
        if (is_uuid(f)) return kUuid;
        return f.charsetnr == kMySqlBinaryCharset ? kBlob : kString;  // BINARY/VARBINARY or CHAR/VARCHAR
    default:  // DECIMAL, ENUM, SET, JSON, NULL: exact text
        return kString;
    }
}

class MySqlSource : public ResultSource {
public:
    explicit MySqlSource(ResultPtr result) : result_(std::move(result)) {
        const unsigned n = mysql_num_fields(result_.get());
        const MYSQL_FIELD* fields = mysql_fetch_fields(result_.get());
        for (unsigned c = 0; c < n; ++c) {
            names_.emplace_back(fields[c].name, fields[c].name_length);
            types_.push_back(type_code(fields[c]));
        }
    }

    std::size_t columnCount() const override { return types_.size(); }
    std::string columnName(std::size_t col) const override { return names_[col]; }
    int columnType(std::size_t col) const override { return types_[col]; }
    std::size_t rowCount() const override { return static_cast<std::size_t>(mysql_num_rows(result_.get())); }

    Poco::Dynamic::Var value(std::size_t row, std::size_t col) override {
        seek(row);
        if (row_[col] == nullptr) return {};
        const std::string_view text(row_[col], lengths_[col]);
        switch (types_[col]) {
        case kBlob: return Poco::Data::BLOB(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        case kClob: return Poco::Data::CLOB(text.data(), text.size());
        case kUInt64:
            if (is_bit(col)) return bits(text);
            break;
        default:
            break;
        }
        return TextToValue(types_[col], text, names_[col]);
    }

private:
    // Rows are read in order; a jump goes through mysql_data_seek.
    void seek(std::size_t row) {
        if (current_ && *current_ == row) return;
        if (!current_ || *current_ + 1 != row) mysql_data_seek(result_.get(), row);
        row_ = mysql_fetch_row(result_.get());
        lengths_ = mysql_fetch_lengths(result_.get());
        if (row_ == nullptr || lengths_ == nullptr)
            throw Poco::Data::MySQL::StatementException("row " + std::to_string(row) + " is not in the result");
        current_ = row;
    }

    bool is_bit(std::size_t col) const {
        return mysql_fetch_field_direct(result_.get(), static_cast<unsigned>(col))->type == MYSQL_TYPE_BIT;
    }

    // BIT(n) arrives as big-endian bytes.
    static Poco::Dynamic::Var bits(std::string_view bytes) {
        Poco::UInt64 v = 0;
        for (unsigned char b : bytes) v = (v << 8) | b;
        return v;
    }

    ResultPtr result_;
    std::vector<std::string> names_;
    std::vector<int> types_;
    std::optional<std::size_t> current_;
    MYSQL_ROW row_ = nullptr;
    unsigned long* lengths_ = nullptr;
};

}  // namespace

DirectResult RunMySqlDirect(MYSQL* mysql, const std::string& sql) {
    if (mysql == nullptr) throw Poco::Data::MySQL::ConnectionException("not connected");
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0)
        throw Poco::Data::MySQL::StatementException(MySqlErrorText(mysql, sql));

    DirectResult out;
    std::optional<std::string> error;
    // Every result is read (a CALL yields several), so the connection is
    // ready for the next command afterwards.
    for (;;) {
        ResultPtr result(mysql_store_result(mysql), &mysql_free_result);
        if (result) {
            if (!out.rows) out.rows = std::make_unique<MySqlSource>(std::move(result));
        } else if (mysql_field_count(mysql) == 0) {
            out.affected += static_cast<int64_t>(mysql_affected_rows(mysql));
        } else {
            error = mysql_error(mysql);
            break;
        }
        const int next = mysql_next_result(mysql);
        if (next < 0) break;
        if (next > 0) {
            error = mysql_error(mysql);
            break;
        }
    }
    if (error) throw Poco::Data::MySQL::StatementException(*error);
    return out;
}

}  // namespace dbi
