#include "connector/connector.h"

#include <locale>

#include <boost/algorithm/string/predicate.hpp>
#include <Poco/Data/DataException.h>
#include <Poco/Data/MySQL/SessionImpl.h>
#include <Poco/Data/ODBC/SessionImpl.h>
#include <Poco/Data/PooledSessionImpl.h>
#include <Poco/Data/PostgreSQL/SessionImpl.h>

#include "connector/odbc/odbc.h"
#include "connector/gate/poco_gate.h"

namespace dbi {
namespace {

// Upper-cases both sides with the default locale; lengths must match.
bool same_ignoring_case(const std::string& a, const char* b) { return boost::algorithm::iequals(a, b, std::locale()); }

Backend backend_named(const std::string& name) {
    if (name == "sqlite") return Backend::SQLite;
    if (name == "postgresql") return Backend::PostgreSQL;
    if (name == "MySQL") return Backend::MySQL;
    if (name == "ODBC") return Backend::ODBC;
    return Backend::Other;
}

bool bulk_feature(Poco::Data::SessionImpl& impl) {
    try {
        return impl.getFeature("bulk");
    } catch (const Poco::Data::NotSupportedException&) {
        return false;
    }
}

// An ODBC driver's text is lexed as the database behind it lexes.
SqlLexing lexing_of(Backend backend, const std::string& dialect) {
    switch (backend) {
    case Backend::SQLite: return SqlLexing::SQLite;
    case Backend::PostgreSQL: return SqlLexing::PostgreSQL;
    case Backend::MySQL: return SqlLexing::MySQL;
    default: break;
    }
    if (same_ignoring_case(dialect, "postgresql")) return SqlLexing::PostgreSQL;
    if (same_ignoring_case(dialect, "mysql")) return SqlLexing::MySQL;
    if (same_ignoring_case(dialect, "sqlite")) return SqlLexing::SQLite;
    return SqlLexing::Standard;
}

Capabilities capabilities_of(const Connector& c) {
    Capabilities can;
    can.lexing = lexing_of(c.backend, c.dialect);
    if (c.impl != nullptr) can.bulk_binding = bulk_feature(*c.impl);
    switch (c.backend) {
    case Backend::PostgreSQL:
        can.markers = MarkerStyle::Dollar;
        can.rewrites_named = true;
        can.native_direct = true;
        // Text parameters travel as C strings: the server keeps what comes
        // before a NUL and answers success.
        can.nul_in_text = false;
        break;
    case Backend::MySQL:
        can.rewrites_named = true;
        can.native_direct = true;
        break;
    case Backend::SQLite:
        // SQLite gives each distinct :name one index, which the binder's
        // one-value-per-occurrence binding would fill wrongly.
        can.rewrites_named = true;
        can.reads_named = true;
        break;
    case Backend::ODBC: {
        // Drivers take ? only, whatever the database behind them.
        can.rewrites_named = true;
        can.native_direct = true;
        can.sql_in_configured_encoding = true;
        can.messages_in_utf8 = true;
        // The SQLite driver runs one SQL statement per execution and SQLite
        // has no procedures; psqlODBC and MariaDB Connector/ODBC return
        // both (further_results.h, output_parameter.h), as ODBC drivers do.
        const bool sqlite = same_ignoring_case(c.dbms, "SQLite");
        // psqlODBC sends texts to the server as PostgreSQL does: cut at a NUL.
        can.nul_in_text = !same_ignoring_case(c.dbms, "PostgreSQL");
        can.output_parameters = !sqlite;
        can.several_result_sets = !sqlite;
        // The SQLite driver gives every row of an array of binary values
        // the length of the first row's, cutting or padding the others.
        can.bulk_binary = !sqlite;
        break;
    }
    default:
        can.rewrites_named = c.needs_marker_rewrite();
        break;
    }
    return can;
}

}  // namespace

Poco::Data::PostgreSQL::SessionHandle* Connector::postgres() const {
    auto* pg = dynamic_cast<Poco::Data::PostgreSQL::SessionImpl*>(impl);
    return pg != nullptr ? &pg->handle() : nullptr;
}

st_mysql* Connector::mysql() const {
    auto* my = dynamic_cast<Poco::Data::MySQL::SessionImpl*>(impl);
    return my != nullptr ? static_cast<MYSQL*>(my->handle()) : nullptr;
}

void* Connector::odbc() const {
    auto* odbc = dynamic_cast<Poco::Data::ODBC::SessionImpl*>(impl);
    return odbc != nullptr ? odbc->dbc().handle() : nullptr;
}

bool Connector::is_postgres_family() const {
    return dialect == "postgresql" || name == "postgresql" || name == "gaussdb";
}

bool Connector::is_mysql_ci() const {
    return same_ignoring_case(dialect, "mysql") || (impl != nullptr && same_ignoring_case(name, "MySQL"));
}

bool Connector::is_sqlite_ci() const {
    return same_ignoring_case(dialect, "sqlite") || (impl != nullptr && same_ignoring_case(name, "sqlite"));
}

bool Connector::is_oracle_ci() const { return same_ignoring_case(dialect, "oracle"); }
bool Connector::is_mssql_ci() const { return same_ignoring_case(dialect, "mssql"); }
bool Connector::is_freetds_ci() const { return same_ignoring_case(dialect, "freetds"); }

bool Connector::is_postgres_ci() const {
    return same_ignoring_case(dialect, "postgresql") || (impl != nullptr && same_ignoring_case(name, "postgresql"));
}

bool Connector::needs_marker_rewrite() const {
    return same_ignoring_case(dialect, "mysql") || same_ignoring_case(dialect, "mssql") ||
           same_ignoring_case(dialect, "freetds") || is_postgres_family() ||
           (impl != nullptr && same_ignoring_case(name, "MySQL"));
}

Connector ConnectorOf(Poco::Data::Session* session, const std::string& dialect,
                      std::optional<std::string>* knownDbms) {
    Connector c;
    c.dialect = dialect;
    if (session != nullptr) {
        Poco::Data::SessionImpl* impl = session->impl();
        while (auto* pooled = dynamic_cast<Poco::Data::PooledSessionImpl*>(impl)) impl = gate::PooledInner(*pooled);
        c.impl = impl;
        c.name = impl != nullptr ? impl->connectorName() : std::string();
        c.backend = backend_named(c.name);
        if (c.backend == Backend::ODBC) {
            if (knownDbms != nullptr && knownDbms->has_value()) {
                c.dbms = **knownDbms;
            } else {
                c.dbms = OdbcDbmsName(static_cast<SQLHDBC>(c.odbc()));
                if (knownDbms != nullptr && !c.dbms.empty()) *knownDbms = c.dbms;
            }
        }
    }
    c.can = capabilities_of(c);
    return c;
}

}  // namespace dbi
