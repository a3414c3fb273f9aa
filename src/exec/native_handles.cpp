#include "exec/native_handles.h"

#include <Poco/Data/MySQL/SessionImpl.h>
#include <Poco/Data/ODBC/SessionImpl.h>
#include <Poco/Data/PooledSessionImpl.h>
#include <Poco/Data/PostgreSQL/SessionImpl.h>

namespace dbi {
namespace {

// PooledSessionImpl::access() is protected: reached through a pointer to
// member formed in a derived class, which the language allows.  access()
// checks that the pooled session is still valid and returns the session it
// decorates.
struct PooledAccess : Poco::Data::PooledSessionImpl {
    static Poco::Data::SessionImpl* inner(const Poco::Data::PooledSessionImpl& pooled) {
        return (pooled.*(&PooledAccess::access))();
    }
};

}  // namespace

Poco::Data::SessionImpl* ConnectorSession(Poco::Data::Session& session) {
    Poco::Data::SessionImpl* impl = session.impl();
    while (auto* pooled = dynamic_cast<Poco::Data::PooledSessionImpl*>(impl)) impl = PooledAccess::inner(*pooled);
    return impl;
}

Poco::Data::PostgreSQL::SessionHandle* PostgresHandle(Poco::Data::Session& session) {
    auto* impl = dynamic_cast<Poco::Data::PostgreSQL::SessionImpl*>(ConnectorSession(session));
    return impl != nullptr ? &impl->handle() : nullptr;
}

st_mysql* MySqlHandle(Poco::Data::Session& session) {
    auto* impl = dynamic_cast<Poco::Data::MySQL::SessionImpl*>(ConnectorSession(session));
    return impl != nullptr ? static_cast<MYSQL*>(impl->handle()) : nullptr;
}

SQLHDBC OdbcConnection(Poco::Data::Session& session) {
    auto* impl = dynamic_cast<Poco::Data::ODBC::SessionImpl*>(ConnectorSession(session));
    return impl != nullptr ? impl->dbc().handle() : SQL_NULL_HDBC;
}

}  // namespace dbi
