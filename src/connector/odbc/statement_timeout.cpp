#include "connector/odbc/statement_timeout.h"

#include <Poco/Exception.h>

#include "connector/connector.h"
#include "connector/poco_gate.h"

namespace dbi {

std::unique_ptr<OdbcQueryTimeout> LimitOdbcStatement(Poco::Data::Statement& stmt, Poco::Data::StatementImpl& impl) {
    void* handle = gate::OdbcStatementHandleOf(impl);
    if (handle == nullptr) return nullptr;
    Poco::Data::Session session = gate::SessionOf(stmt);
    int seconds = 0;
    try {
        seconds = Poco::AnyCast<int>(session.getProperty("queryTimeout"));
    } catch (const Poco::Exception&) {
        return nullptr;
    }
    if (seconds <= 0) return nullptr;
    return std::make_unique<OdbcQueryTimeout>(static_cast<SQLHDBC>(ConnectorOf(&session, std::string()).odbc()),
                                              static_cast<SQLHSTMT>(handle), seconds);
}

}  // namespace dbi
