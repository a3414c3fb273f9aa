// Reads the values of a SQLite statement's current row exactly, by the
// storage class SQLite reports for each (sqlite.h says why): the extractor
// of the statements made by NewSqliteStatement, for the rows the data layer
// reads and for those a native run reads (native_run.cpp) alike.
#pragma once

#include <sqlite3.h>

#include <Poco/Data/DataException.h>
#include <Poco/Data/SQLite/Extractor.h>
#include <Poco/Exception.h>
#include <fmt/format.h>

#include "connector/sqlite/value.h"
#include "connector/values/date_text_shape.h"
#include "connector/values/decimal_double.h"

namespace dbi {

// "an integer", "a real number", ...: what SQLite holds, for messages.
inline const char* SqliteStorageClassName(int type) {
    switch (type) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real number";
    case SQLITE_TEXT: return "a text";
    default: return "a BLOB";
    }
}

// The value at `col` of the current row, of storage class `type` (not
// NULL), as a tagged value (value.h).
inline std::string SqliteTaggedValueAt(sqlite3_stmt* stmt, int col, int type) {
    switch (type) {
    case SQLITE_INTEGER:
        return sqlite_value::tagged_number(sqlite_value::kInteger,
                                           static_cast<std::int64_t>(sqlite3_column_int64(stmt, col)));
    case SQLITE_FLOAT: return sqlite_value::tagged_number(sqlite_value::kReal, sqlite3_column_double(stmt, col));
    case SQLITE_TEXT:
        // sqlite3_column_text first: the byte count is that of the text.
        return sqlite_value::tagged_bytes(sqlite_value::kText, sqlite3_column_text(stmt, col),
                                          static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
    default:
        return sqlite_value::tagged_bytes(sqlite_value::kBlob, sqlite3_column_blob(stmt, col),
                                          static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
    }
}

class ExactExtractor : public Poco::Data::SQLite::Extractor {
public:
    explicit ExactExtractor(sqlite3_stmt* stmt) : Extractor(stmt), stmt_(stmt) {}

    sqlite3_stmt* stmt() const { return stmt_; }

    using Extractor::extract;

    bool extract(std::size_t pos, std::string& val) override {
        if (plainText_) return Extractor::extract(pos, val);
        if (isNull(pos)) return false;
        const int col = static_cast<int>(pos);
        val = SqliteTaggedValueAt(stmt_, col, sqlite3_column_type(stmt_, col));
        return true;
    }

    bool extract(std::size_t pos, Poco::Int64& val) override {
        if (isNull(pos)) return false;
        val = integer(pos, "an integer");
        return true;
    }

    bool extract(std::size_t pos, Poco::UInt64& val) override {
        if (isNull(pos)) return false;
        val = static_cast<Poco::UInt64>(integer(pos, "an integer"));
        return true;
    }

    bool extract(std::size_t pos, bool& val) override {
        if (isNull(pos)) return false;
        val = integer(pos, "a boolean") != 0;
        return true;
    }

    bool extract(std::size_t pos, double& val) override {
        if (isNull(pos)) return false;
        const int col = static_cast<int>(pos);
        const int type = sqlite3_column_type(stmt_, col);
        if (type == SQLITE_FLOAT) {
            val = sqlite3_column_double(stmt_, col);
            return true;
        }
        if (type == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(stmt_, col);
            if (v <= kExactDoubleLimit && v >= -kExactDoubleLimit) {
                val = static_cast<double>(v);
                return true;
            }
            refuse(pos, "an integer beyond 2^53", "a real number");
        }
        refuse(pos, SqliteStorageClassName(type), "a real number");
    }

    // The connector parses these from the value's text, read through the
    // string extraction above: it must then be the plain text.
    // Its parser is lenient ("not a date" reads as year 0), so the text must
    // have the shape of a date first.
    bool extract(std::size_t pos, Poco::Data::Date& val) override {
        if (isNull(pos)) return false;
        date_text(pos, false, "a date");
        return parsed(pos, val, "a date");
    }
    bool extract(std::size_t pos, Poco::Data::Time& val) override {
        if (isNull(pos)) return false;
        date_text(pos, true, "a time");
        return parsed(pos, val, "a time");
    }
    bool extract(std::size_t pos, Poco::DateTime& val) override {
        if (isNull(pos)) return false;
        date_text(pos, false, "a date-time");
        return parsed(pos, val, "a date-time");
    }
    bool extract(std::size_t pos, Poco::UUID& val) override { return parsed(pos, val, "an identifier"); }

private:
    void date_text(std::size_t pos, bool timeAlone, const char* wanted) {
        const int col = static_cast<int>(pos);
        const int type = sqlite3_column_type(stmt_, col);
        if (type != SQLITE_TEXT) refuse(pos, SqliteStorageClassName(type), wanted);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        const std::string_view view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
        if (!HasDateTextShape(view, timeAlone)) refuse(pos, "a text of another form", wanted);
    }

    template <class Value>
    bool parsed(std::size_t pos, Value& val, const char* wanted) {
        plainText_ = true;
        try {
            const bool read = Extractor::extract(pos, val);
            plainText_ = false;
            // The connector answers a text it cannot parse as if it were NULL.
            if (!read && !isNull(pos)) refuse(pos, "a text of another form", wanted);
            return read;
        } catch (const Poco::SyntaxException&) {
            plainText_ = false;
            refuse(pos, "a text of another form", wanted);
        } catch (...) {
            plainText_ = false;
            throw;
        }
    }

    sqlite3_int64 integer(std::size_t pos, const char* wanted) {
        const int col = static_cast<int>(pos);
        const int type = sqlite3_column_type(stmt_, col);
        // An INTEGER-affinity column keeps a real only when it has a
        // fraction or is out of range, so any real here would be cut.
        if (type != SQLITE_INTEGER) refuse(pos, SqliteStorageClassName(type), wanted);
        return sqlite3_column_int64(stmt_, col);
    }

    [[noreturn]] void refuse(std::size_t pos, const char* held, const char* wanted) const {
        const int col = static_cast<int>(pos);
        const char* name = sqlite3_column_name(stmt_, col);
        const char* declared = sqlite3_column_decltype(stmt_, col);
        throw Poco::Data::DataException(fmt::format(
            "column {}: SQLite holds {} in a column declared {}, which cannot be read as {} without loss; select "
            "CAST({} AS TEXT) to read it as text",
            name ? name : "?", held, declared ? declared : "?", wanted, name ? name : "?"));
    }

    sqlite3_stmt* stmt_;
    bool plainText_ = false;
};

}  // namespace dbi
