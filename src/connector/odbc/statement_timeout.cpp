/*
 * Builds the server-side time-out for an ODBC statement's next execution from the session's
 * "queryTimeout" property, and answers null wherever no limit applies.
 */
#include "connector/odbc/odbc.h"

#include <Poco/Exception.h>

#include "connector/connector.h"
#include "connector/gate/poco_gate.h"

namespace dbi {

std::unique_ptr<OdbcQueryTimeout> LimitOdbcStatement(Poco::Data::StatementImpl& impl, const Connector& connector) {
    void* handle = gate::OdbcStatementHandleOf(impl);
    if (handle == nullptr || connector.impl == nullptr) return nullptr;
    int seconds = 0;
    try {
        // A property that cannot be read as an int ends here with no limit.
        seconds = Poco::AnyCast<int>(connector.impl->getProperty("queryTimeout"));
    } catch (const Poco::Exception&) {
        return nullptr;
    }
    // Zero or negative seconds mean no time-out.
    if (seconds <= 0) return nullptr;
    return std::make_unique<OdbcQueryTimeout>(static_cast<SQLHDBC>(connector.odbc()), static_cast<SQLHSTMT>(handle),
                                              seconds, connector.dbms);
}

}  // namespace dbi
