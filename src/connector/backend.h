// The kinds of database connector the plug-in knows.  Everything that
// differs between them is answered in src/connector/, from this kind.
#pragma once

namespace dbi {

enum class Backend { SQLite, PostgreSQL, MySQL, ODBC, Other };

// "SQLite", "PostgreSQL", "MySQL", "ODBC", "other": for messages.
const char* backend_name(Backend backend);

}  // namespace dbi
