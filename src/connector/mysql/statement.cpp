#include "connector/mysql/mysql.h"

#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include <mysql/mysql.h>

#include <Poco/Data/Date.h>
#include <Poco/Data/MetaColumn.h>
#include <Poco/Data/Limit.h>
#include <Poco/Data/MySQL/Extractor.h>
#include <Poco/Data/MySQL/MySQLException.h>
#include <Poco/Data/MySQL/MySQLStatementImpl.h>
#include <Poco/Data/MySQL/ResultMetadata.h>
#include <Poco/Data/MySQL/SessionImpl.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/Exception.h>
#include <fmt/format.h>

#include "connector/values/column_type.h"
#include "connector/values/native_text.h"
#include "connector/gate/poco_gate.h"

namespace dbi {
namespace {

using Poco::Data::MetaColumn;
using Poco::Data::MySQL::ResultMetadata;

bool is_date_kind(MetaColumn::ColumnDataType type) {
    return type == MetaColumn::FDT_DATE || type == MetaColumn::FDT_TIME || type == MetaColumn::FDT_TIMESTAMP;
}

std::string mysql_text(const MYSQL_TIME& t, MetaColumn::ColumnDataType type) {
    switch (type) {
    case MetaColumn::FDT_DATE:
        return fmt::format("{:04}-{:02}-{:02}", t.year, t.month, t.day);
    case MetaColumn::FDT_TIME:  // a day count, when a client library keeps one, belongs to the hours
        return fmt::format("{}{:02}:{:02}:{:02}.{:06}", t.neg ? "-" : "", t.day * 24 + t.hour, t.minute, t.second,
                           t.second_part);
    default:
        return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:06}", t.year, t.month, t.day, t.hour, t.minute,
                           t.second, t.second_part);
    }
}

// Reads date kinds from the result buffers, which the connector binds in
// each column's own type (MYSQL_TIME for all three), and everything else as
// the connector does.
class MySqlExtractor : public Poco::Data::MySQL::Extractor {
public:
    MySqlExtractor(Poco::Data::MySQL::StatementExecutor& executor, ResultMetadata& metadata)
        : Extractor(executor, metadata), metadata_(metadata) {}

    using Extractor::extract;

    bool extract(std::size_t pos, std::string& val) override {
        if (pos >= metadata_.columnsReturned() || !is_date_kind(type_of(pos))) return Extractor::extract(pos, val);
        const std::optional<MYSQL_TIME> t = time_at(pos);
        if (!t) return false;
        val = mysql_text(*t, type_of(pos));
        return true;
    }

    // Straight into the data layer's types: through the text reader, which
    // refuses what they cannot hold by column name.
    bool extract(std::size_t pos, Poco::Data::Date& val) override {
        const Poco::Dynamic::Var v = read(pos, MetaColumn::FDT_DATE, kDate);
        if (v.isEmpty()) return false;
        val = v.extract<Poco::Data::Date>();
        return true;
    }

    bool extract(std::size_t pos, Poco::Data::Time& val) override {
        const Poco::Dynamic::Var v = read(pos, MetaColumn::FDT_TIME, kTime);
        if (v.isEmpty()) return false;
        if (v.type() != typeid(Poco::Data::Time))
            throw Poco::Data::DataException(fmt::format(
                "column {}: the time {} is negative or of 24 hours or more, which a time target cannot hold; "
                "declare a target of the column's type (@@) or select it as text",
                metadata_.metaColumn(pos).name(), mysql_text(*time_at(pos), MetaColumn::FDT_TIME)));
        val = v.extract<Poco::Data::Time>();
        return true;
    }

    bool extract(std::size_t pos, Poco::DateTime& val) override {
        const Poco::Dynamic::Var v = read(pos, MetaColumn::FDT_TIMESTAMP, kDateTime);
        if (v.isEmpty()) return false;
        val = v.extract<Poco::DateTime>();
        return true;
    }

private:
    MetaColumn::ColumnDataType type_of(std::size_t pos) const { return metadata_.metaColumn(pos).type(); }

    // The connector's buffer need not be aligned for the structure: the
    // time is copied out.
    std::optional<MYSQL_TIME> time_at(std::size_t pos) const {
        if (metadata_.isNull(pos)) return std::nullopt;
        MYSQL_TIME t;
        std::memcpy(&t, metadata_.rawData(pos), sizeof t);
        return t;
    }

    // A column of another type goes to the connector's own conversion.
    Poco::Dynamic::Var read(std::size_t pos, MetaColumn::ColumnDataType as, int code) {
        if (pos >= metadata_.columnsReturned() || type_of(pos) != as) {
            if (as == MetaColumn::FDT_DATE) return fallback<Poco::Data::Date>(pos);
            if (as == MetaColumn::FDT_TIME) return fallback<Poco::Data::Time>(pos);
            return fallback<Poco::DateTime>(pos);
        }
        const std::optional<MYSQL_TIME> t = time_at(pos);
        if (!t) return {};
        return TextToValue(code, mysql_text(*t, as), metadata_.metaColumn(pos).name());
    }

    template <class T>
    Poco::Dynamic::Var fallback(std::size_t pos) {
        T value;
        if (!Extractor::extract(pos, value)) return {};
        return value;
    }

    ResultMetadata& metadata_;
};

class MySqlStatement : public Poco::Data::MySQL::MySQLStatementImpl {
public:
    explicit MySqlStatement(Poco::Data::MySQL::SessionImpl& session) : MySQLStatementImpl(session) {
        const gate::MySqlInternals internals = gate::MySqlInternalsOf(*this);
        extractor_ = new MySqlExtractor(*internals.executor, *internals.metadata);
    }

    int date_kind(std::size_t col) const {
        switch (MySQLStatementImpl::metaColumn(col).type()) {
        case MetaColumn::FDT_DATE: return kDate;
        case MetaColumn::FDT_TIME: return kTime;
        case MetaColumn::FDT_TIMESTAMP: return kDateTime;
        default: return -1;
        }
    }

protected:
    // The columns are checked on the statement the connector prepared for
    // this run, before it executes: a column the connector cannot read
    // would crash the process or fail without naming it.  When the
    // connector's own preparation fails on such a column, the check names
    // it instead; when the server refused the text, its error stands.
    void compileImpl() override {
        try {
            MySQLStatementImpl::compileImpl();
        } catch (const Poco::Exception& error) {
            refuse_unreadable_columns();
            MYSQL_STMT* prepared = *gate::MySqlInternalsOf(*this).executor;
            const std::string advice =
                MySqlSeveralStatementsAdvice(prepared != nullptr ? mysql_stmt_errno(prepared) : 0, toString());
            if (advice.empty()) throw;
            // Kind and code kept, the advice after the server's words.
            std::unique_ptr<Poco::Exception> told(error.clone());
            told->Poco::Exception::operator=(Poco::Exception(error.message() + advice, error.code()));
            told->rethrow();
        }
        refuse_unreadable_columns();
    }

    // The connector leaves a result's rows on the connection and reads
    // them as the statement fetches.  A statement read in slices (a limit)
    // would then hold the connection between its calls, and the server
    // would refuse every other statement of the session with "Commands out
    // of sync": its rows are taken into the client at once instead, as the
    // client library's buffered results are.
    void bindImpl() override {
        MySQLStatementImpl::bindImpl();
        if (gate::ExtractionLimitsOf(*this).upper.value() == Poco::Data::Limit::LIMIT_UNLIMITED) return;
        MYSQL_STMT* stmt = *gate::MySqlInternalsOf(*this).executor;
        if (stmt != nullptr && mysql_stmt_field_count(stmt) > 0 && mysql_stmt_store_result(stmt) != 0)
            throw Poco::Data::MySQL::StatementException("mysql_stmt_store_result error", stmt, toString());
    }

    // The record set holds date kinds as text; the column keeps its name,
    // length and nullability.
    const MetaColumn& metaColumn(std::size_t pos) const override {
        const MetaColumn& column = MySQLStatementImpl::metaColumn(pos);
        if (!is_date_kind(column.type())) return column;
        MetaColumn& text = asText_[pos];
        text = MetaColumn(column.position(), column.name(), MetaColumn::FDT_STRING, column.length(),
                          column.precision(), column.isNullable());
        return text;
    }

    Poco::Data::AbstractExtraction::ExtractorPtr extractor() override { return extractor_; }

public:
    // What runs the statement natively (native_run.cpp), made on its first
    // native run and dropped with the statement.
    std::shared_ptr<MySqlNativeStatement> native;

private:
    void refuse_unreadable_columns() {
        MYSQL_STMT* prepared = *gate::MySqlInternalsOf(*this).executor;
        if (prepared != nullptr) RefuseUnreadableMySqlColumns(PreparedMySqlColumns(prepared));
    }

    Poco::Data::AbstractExtraction::ExtractorPtr extractor_;
    // One entry per column position, rewritten on each request so that it
    // follows the columns of the statement's latest compilation.
    mutable std::map<std::size_t, MetaColumn> asText_;
};

}  // namespace

Poco::Data::Statement NewMySqlStatement(const Connector& connector) {
    auto* mysql = dynamic_cast<Poco::Data::MySQL::SessionImpl*>(connector.impl);
    if (mysql == nullptr) throw Poco::InvalidArgumentException("not a session of the MySQL connector");
    return Poco::Data::Statement(new MySqlStatement(*mysql));
}

int MySqlDateColumnKind(Poco::Data::StatementImpl& impl, std::size_t col) {
    const auto* stmt = dynamic_cast<const MySqlStatement*>(&impl);
    return stmt != nullptr ? stmt->date_kind(col) : -1;
}

void ReleaseMySqlPendingRows(Poco::Data::StatementImpl& impl) {
    auto* mysql = dynamic_cast<Poco::Data::MySQL::MySQLStatementImpl*>(&impl);
    if (mysql == nullptr) return;
    if (MYSQL_STMT* stmt = *gate::MySqlInternalsOf(*mysql).executor) mysql_stmt_free_result(stmt);
}

bool MySqlRowsPending(Poco::Data::StatementImpl& impl) {
    auto* mysql = dynamic_cast<Poco::Data::MySQL::MySQLStatementImpl*>(&impl);
    if (mysql == nullptr) return false;
    const MYSQL_STMT* stmt = *gate::MySqlInternalsOf(*mysql).executor;
    if (stmt == nullptr) return false;
    return stmt->state == MYSQL_STMT_WAITING_USE_OR_STORE || stmt->state == MYSQL_STMT_USE_OR_STORE_CALLED ||
           stmt->state == MYSQL_STMT_USER_FETCHING;
}

std::string MySqlTimeText(const MYSQL_TIME& t, int kind) {
    return mysql_text(t, kind == kDate   ? MetaColumn::FDT_DATE
                         : kind == kTime ? MetaColumn::FDT_TIME
                                         : MetaColumn::FDT_TIMESTAMP);
}

std::shared_ptr<MySqlNativeStatement>* MySqlNativeSlotOf(Poco::Data::StatementImpl& impl) {
    auto* stmt = dynamic_cast<MySqlStatement*>(&impl);
    return stmt != nullptr ? &stmt->native : nullptr;
}

std::optional<std::vector<MySqlColumn>> MySqlPreparedColumnsOf(Poco::Data::StatementImpl& impl) {
    auto* mysql = dynamic_cast<Poco::Data::MySQL::MySQLStatementImpl*>(&impl);
    if (mysql == nullptr) return std::nullopt;
    MYSQL_STMT* stmt = *gate::MySqlInternalsOf(*mysql).executor;
    if (stmt == nullptr) return std::nullopt;
    return PreparedMySqlColumns(stmt);
}

}  // namespace dbi
