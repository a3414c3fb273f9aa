// Opening sessions from URLs.
#include <mutex>

#include <Poco/Data/MySQL/Connector.h>
#include <Poco/Data/ODBC/Connector.h>
#include <Poco/Data/PostgreSQL/Connector.h>
#include <Poco/Data/SQLite/Connector.h>

#include "internal.h"
#include "veltsql/veltsql.h"

namespace veltsql {

namespace detail {

void registerConnectors() {
    static std::once_flag once;
    std::call_once(once, [] {
        Poco::Data::SQLite::Connector::registerConnector();
        Poco::Data::PostgreSQL::Connector::registerConnector();
        Poco::Data::MySQL::Connector::registerConnector();
        Poco::Data::ODBC::Connector::registerConnector();
    });
}

}  // namespace detail

DBSessionPtr CreateSessionPtr(const char* url) {
    if (url == nullptr) return {};
    const std::optional<detail::Target> target = detail::parseTarget(url);
    if (!target) return {};
    detail::registerConnectors();
    auto session = std::make_shared<Poco::Data::Session>(detail::openSession(*target));
    std::string dialect = target->dialect;
    if (dialect.empty()) dialect = detail::odbcDialect(*session);
    return std::make_shared<DBSession>(DBSession{std::move(session), std::move(dialect)});
}

}  // namespace veltsql
