#include "connector/odbc/statement_timeout.h"

#include <Poco/Exception.h>

#include "connector/connector.h"
#include "connector/poco_gate.h"

namespace dbi {

OdbcStatementTimeout WatchOdbcStatement(Poco::Data::Statement& stmt, Poco::Data::StatementImpl& impl) {
    OdbcStatementTimeout out;
    void* handle = gate::OdbcStatementHandleOf(impl);
    if (handle == nullptr) return out;
    Poco::Data::Session session = gate::SessionOf(stmt);
    try {
        out.seconds = Poco::AnyCast<int>(session.getProperty("queryTimeout"));
    } catch (const Poco::Exception&) {
        return out;
    }
    if (out.seconds <= 0) return out;
    out.limit = std::make_unique<OdbcQueryTimeout>(static_cast<SQLHDBC>(ConnectorOf(&session, std::string()).odbc()),
                                                      static_cast<SQLHSTMT>(handle), out.seconds);
    return out;
}

}  // namespace dbi
