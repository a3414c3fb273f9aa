// What POCO Data needs to open a test backend's URL directly, without the
// session library: the connector key and the connector's own connection
// string.
//
//   sqlite:<path>                             -> sqlite, <path>
//   postgresql://user:pw@host:port/db          -> postgresql, "host=... dbname=..."
//   mysql://user:pw@host:port/db               -> mysql, "host=...;db=..."
//   odbc://<ODBC connection string>            -> odbc, <connection string>
//
// Throws std::invalid_argument for anything else.
#pragma once

#include <string>

namespace dbi::test {

struct PocoTarget {
    std::string connector;
    std::string connectionString;
};

PocoTarget PocoTargetFromUrl(const std::string& url);

// The URL with its password replaced; unchanged when it carries none.
std::string WithPassword(const std::string& url, const std::string& password);

// The URL's password, empty when it carries none.
std::string PasswordOf(const std::string& url);

// Registers every POCO connector the tests use (idempotent).
void RegisterPocoConnectors();

}  // namespace dbi::test
