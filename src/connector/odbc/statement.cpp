#include "connector/odbc/odbc.h"
#include "connector/gate/poco_gate.h"

#include <map>
#include <optional>

#include <Poco/Any.h>
#include <Poco/Data/MetaColumn.h>
#include <Poco/Data/ODBC/SessionImpl.h>
#include <Poco/Data/DataException.h>
#include <Poco/Exception.h>
#include <fmt/format.h>

#include "connector/odbc/binary_extractor.h"
#include "connector/gate/poco_gate_odbc.h"

namespace dbi {
namespace {

using Poco::Data::MetaColumn;

class OdbcStatement : public Poco::Data::ODBC::ODBCStatementImpl {
public:
    // dbms: the product the session's driver reports, found once per session.
    OdbcStatement(Poco::Data::ODBC::SessionImpl& session, std::string dbms)
        : ODBCStatementImpl(session), dbms_(std::move(dbms)), reads_(OdbcDriverReadsOf(dbms_)) {}

    const std::string& dbms() const { return dbms_; }

    // Binds the parameters and executes the compiled statement, as the data
    // layer's first step of an execution does; the rows stay unread.
    void execute_bound() { bindImpl(); }

    bool time_as_text(std::size_t pos) const {
        return ODBCStatementImpl::metaColumn(pos).type() == MetaColumn::FDT_TIME && reads().timesAsText;
    }

protected:
    // A driver whose time structure cannot hold its TIME values has them
    // read as its text (record_set.cpp reads the text back as a time).
    const MetaColumn& metaColumn(std::size_t pos) const override {
        const MetaColumn& column = ODBCStatementImpl::metaColumn(pos);
        if (column.type() != MetaColumn::FDT_TIME || !reads().timesAsText) return column;
        MetaColumn& text = asText_[pos];
        text = MetaColumn(column.position(), column.name(), MetaColumn::FDT_STRING, column.length(),
                          column.precision(), column.isNullable());
        return text;
    }

    // Every extraction reads through the extractor returned here.  The
    // connector makes one per data set as it reaches it, before any
    // extraction asks for it, so its own is swapped out before it reads a
    // value; the connector's resets between rows then reach this one.
    Poco::Data::AbstractExtraction::ExtractorPtr extractor() override {
        gate::OdbcDataSet set = gate::OdbcDataSetOf(*this, currentDataSet());
        if (dynamic_cast<OdbcBinaryExtractor*>(set.extractor.get()) == nullptr)
            set.extractor = new OdbcBinaryExtractor(set.handle, set.preparator, database_encoding());
        return set.extractor;
    }

private:
    const OdbcDriverReads& reads() const { return reads_; }

    const std::string dbms_;
    const OdbcDriverReads reads_;
    // One entry per column position, rewritten on each request so that it
    // follows the columns of the current data set.
    mutable std::map<std::size_t, MetaColumn> asText_;

    // As the connector gives its own extractors.
    Poco::TextEncoding::Ptr database_encoding() {
        return Poco::TextEncoding::find(Poco::RefAnyCast<std::string>(session().getProperty("dbEncoding")));
    }
};

}  // namespace

const std::string* OdbcStatementDbms(const Poco::Data::StatementImpl& impl) {
    const auto* stmt = dynamic_cast<const OdbcStatement*>(&impl);
    return stmt != nullptr ? &stmt->dbms() : nullptr;
}

bool OdbcReadsTimeAsText(Poco::Data::StatementImpl& impl, std::size_t col) {
    const auto* stmt = dynamic_cast<const OdbcStatement*>(&impl);
    return stmt != nullptr && stmt->time_as_text(col);
}

bool ExecuteOdbcBound(Poco::Data::StatementImpl& impl) {
    auto* stmt = dynamic_cast<OdbcStatement*>(&impl);
    if (stmt == nullptr) return false;
    stmt->execute_bound();
    return true;
}

Poco::Data::Statement NewOdbcStatement(const Connector& connector) {
    auto* odbc = dynamic_cast<Poco::Data::ODBC::SessionImpl*>(connector.impl);
    if (odbc == nullptr) throw Poco::InvalidArgumentException("not a session of the ODBC connector");
    return Poco::Data::Statement(new OdbcStatement(*odbc, connector.dbms));
}

void BindEmptyOdbcBinary(void* statement, std::size_t pos, OdbcEmptyBinaryRoom& room) {
    room.length = 0;
    const SQLRETURN rc = SQLBindParameter(static_cast<SQLHSTMT>(statement), static_cast<SQLUSMALLINT>(pos + 1),
                                         SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 1, 0, &room.byte, 0,
                                         &room.length);
    if (!SQL_SUCCEEDED(rc))
        throw Poco::Data::BindingException(
            fmt::format("the driver refused an empty binary value at parameter {}", pos + 1));
}

void ReleaseOdbcPendingRows(Poco::Data::StatementImpl& impl) {
    if (void* stmt = gate::OdbcStatementHandleOf(impl)) SQLFreeStmt(static_cast<SQLHSTMT>(stmt), SQL_CLOSE);
}

std::optional<std::size_t> OdbcResultColumnCount(Poco::Data::StatementImpl& impl) {
    void* stmt = gate::OdbcStatementHandleOf(impl);
    SQLSMALLINT columns = 0;
    if (stmt == nullptr || !SQL_SUCCEEDED(SQLNumResultCols(static_cast<SQLHSTMT>(stmt), &columns))) return std::nullopt;
    return static_cast<std::size_t>(columns);
}

}  // namespace dbi
