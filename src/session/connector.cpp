/*
 * Tells which kind of database a session talks to by comparing two strings: the session's dialect
 * and, when a data-access session exists, that session's connector name. A null session yields an
 * empty dialect, and a session without a data-access session yields no connector name, so only the
 * dialect side can then match. The oracle, mssql and freetds tests read the dialect alone. The
 * others accept a match on either side.
 */
#include "session/connector.h"

#include <locale>

#include <boost/algorithm/string/predicate.hpp>
#include <Poco/Data/DataException.h>
#include <Poco/Data/Session.h>

#include "plugin/text.h"

namespace dbi {
namespace {

// Upper-cases both sides with the default locale; lengths must match.
bool same_ignoring_case(const std::string& a, const char* b) { return boost::algorithm::iequals(a, b, std::locale()); }

// A null session gives an empty dialect, which equals none of the names tested below.
std::string dialect_of(const SessionPtr& s) { return s ? s->dialect : std::string(); }

bool has_data_session(const SessionPtr& s) { return s && s->session; }

}  // namespace

std::string connector_name(const SessionPtr& s) { return has_data_session(s) ? s->session->connector() : std::string(); }

bool is_odbc(const SessionPtr& s) { return has_data_session(s) && connector_name(s) == "ODBC"; }

// A "mysql" dialect is enough here even without a data-access session; the connector side needs
// one.
bool is_mysql(const SessionPtr& s) { return dialect_of(s) == "mysql" || (has_data_session(s) && connector_name(s) == "MySQL"); }

bool is_postgres_family(const SessionPtr& s) {
    // This test compares bytes, so a dialect of "PostgreSQL" does not match here; only
    // is_postgres_ci ignores case.
    if (dialect_of(s) == "postgresql") return true;
    if (!has_data_session(s)) return false;
    const std::string connector = connector_name(s);
    return connector == "postgresql" || connector == "gaussdb";
}

// iequals requires equal lengths, so "mysql8" does not match "mysql".
bool is_mysql_ci(const SessionPtr& s) {
    return same_ignoring_case(dialect_of(s), "mysql") ||
           (has_data_session(s) && same_ignoring_case(connector_name(s), "MySQL"));
}

bool is_sqlite_ci(const SessionPtr& s) {
    return same_ignoring_case(dialect_of(s), "sqlite") ||
           (has_data_session(s) && same_ignoring_case(connector_name(s), "sqlite"));
}

bool is_oracle_ci(const SessionPtr& s) { return same_ignoring_case(dialect_of(s), "oracle"); }

bool is_mssql_ci(const SessionPtr& s) { return same_ignoring_case(dialect_of(s), "mssql"); }

bool is_freetds_ci(const SessionPtr& s) { return same_ignoring_case(dialect_of(s), "freetds"); }

bool is_postgres_ci(const SessionPtr& s) {
    return same_ignoring_case(dialect_of(s), "postgresql") ||
           (has_data_session(s) && same_ignoring_case(connector_name(s), "postgresql"));
}

// The postgres part goes through is_postgres_family and is byte-exact, while the mysql, mssql and
// freetds parts ignore case.
bool needs_marker_rewrite(const SessionPtr& s) {
    const std::string dialect = dialect_of(s);
    return same_ignoring_case(dialect, "mysql") || same_ignoring_case(dialect, "mssql") ||
           same_ignoring_case(dialect, "freetds") || is_postgres_family(s) ||
           (has_data_session(s) && same_ignoring_case(connector_name(s), "MySQL"));
}

std::string odbc_error_text(const SessionPtr& s, const std::string& message) {
    return is_odbc(s) ? utf8_to_local(message) : message;
}

bool supports_bulk(const SessionPtr& s) {
    if (!has_data_session(s)) return false;
    try {
        // Only NotSupportedException is turned into false; any other exception from getFeature
        // reaches the caller.
        return s->session->getFeature("bulk");
    } catch (const Poco::Data::NotSupportedException&) {
        return false;
    }
}

}  // namespace dbi
