#include "connector/odbc/statement.h"

#include <Poco/Any.h>
#include <Poco/Data/ODBC/SessionImpl.h>
#include <Poco/Exception.h>

#include "connector/odbc/binary_extractor.h"
#include "connector/poco_gate_odbc.h"

namespace dbi {
namespace {

class OdbcStatement : public Poco::Data::ODBC::ODBCStatementImpl {
public:
    explicit OdbcStatement(Poco::Data::ODBC::SessionImpl& session) : ODBCStatementImpl(session) {}

protected:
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
    // As the connector gives its own extractors.
    Poco::TextEncoding::Ptr database_encoding() {
        return Poco::TextEncoding::find(Poco::RefAnyCast<std::string>(session().getProperty("dbEncoding")));
    }
};

}  // namespace

Poco::Data::Statement NewOdbcStatement(const Connector& connector) {
    auto* odbc = dynamic_cast<Poco::Data::ODBC::SessionImpl*>(connector.impl);
    if (odbc == nullptr) throw Poco::InvalidArgumentException("not a session of the ODBC connector");
    return Poco::Data::Statement(new OdbcStatement(*odbc));
}

}  // namespace dbi
