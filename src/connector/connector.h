// What a session's connector is and what it can do, answered once per call.
//
// `ConnectorOf` unwraps a pooled session once and names the backend, the
// dialect the session library chose (for ODBC, the database behind the
// driver), what the backend can do, and its native handle.  The connector
// tests other parts use (`is_odbc`, `is_postgres_family`, ...) are answered
// from here and nowhere else.
#pragma once

#include <optional>
#include <string>

#include <Poco/Data/Session.h>
#include <Poco/Data/SessionImpl.h>

#include "connector/backend.h"

struct pg_conn;
struct st_mysql;

namespace Poco::Data::PostgreSQL {
class SessionHandle;
}

namespace dbi {

// How a statement text marks its positional parameters.
enum class MarkerStyle { Question, Dollar };  // ?  or  $1, $2, ...

// How SQL text is lexed for markers: where literals, quoted identifiers and
// comments begin and end.
enum class SqlLexing { Standard, PostgreSQL, MySQL, SQLite };

struct Capabilities {
    bool bulk_binding = false;         // the data layer binds vectors in one round trip
    bool bulk_binary = true;           // ... and vectors of binary values arrive whole that way
    MarkerStyle markers = MarkerStyle::Question;
    bool rewrites_named = false;       // :name parameters become positional markers
    bool reads_named = false;          // the engine reads :name markers itself and binds plain values to them in order
    bool native_direct = false;        // texts can run without preparation (dbi_exec_direct)
    bool output_parameters = false;    // out and io parameters come back (procedures)
    bool several_result_sets = false;  // one execution may yield several data sets
    SqlLexing lexing = SqlLexing::Standard;
    bool nul_in_text = true;           // a text parameter may hold a NUL byte (PostgreSQL cuts it there)
    // SQL text arrives in the encoding dbi.ini configures for it
    // (default.odbc_sql_encoding) and goes to the driver in UTF-8.
    bool sql_in_configured_encoding = false;
    // The driver's messages are UTF-8 and reach the host in its narrow code page.
    bool messages_in_utf8 = false;
};

class Connector {
public:
    Backend backend = Backend::Other;
    std::string name;     // the data layer's connector name ("sqlite", "postgresql", "MySQL", "ODBC")
    std::string dialect;  // the session library's dialect, lower case, may be empty
    // ODBC: the product the driver reports (SQL_DBMS_NAME), asked once when
    // the connector is worked out; empty otherwise or when unknown.
    std::string dbms;
    Capabilities can;

    // The connector's own session (never a pool's decorator); null without one.
    Poco::Data::SessionImpl* impl = nullptr;

    // Null when the session is of another backend.  odbc() is the
    // connection's SQLHDBC, kept opaque here so that callers outside this
    // folder need no ODBC header.
    Poco::Data::PostgreSQL::SessionHandle* postgres() const;
    st_mysql* mysql() const;
    void* odbc() const;

    // The connector tests, exact or ignoring case (_ci) as their users need.
    bool is_odbc() const { return backend == Backend::ODBC; }
    bool is_mysql() const { return dialect == "mysql" || backend == Backend::MySQL; }
    bool is_postgres_family() const;
    bool is_mysql_ci() const;
    bool is_sqlite_ci() const;
    bool is_oracle_ci() const;
    bool is_mssql_ci() const;
    bool is_freetds_ci() const;
    bool is_postgres_ci() const;
    bool needs_marker_rewrite() const;

    // "SQLite", "PostgreSQL", "MySQL", "ODBC", "other": for messages.
    const char* kind_name() const { return backend_name(backend); }
};

// session may be null (then only the dialect is known).  A pooled session
// that went back to its pool throws the pool's exception.  knownDbms, when
// given, keeps the driver's product (Connector::dbms) between calls on the
// same session: asked of the driver only while it holds nothing, and kept
// there once the driver answered.
Connector ConnectorOf(Poco::Data::Session* session, const std::string& dialect,
                      std::optional<std::string>* knownDbms = nullptr);

}  // namespace dbi
