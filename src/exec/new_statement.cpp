/*
 * SQLite sessions get NewSqliteStatement's statement; every other connector gets a plain
 * Poco::Data::Statement on the session.
 */
#include "exec/new_statement.h"

#include "result/sqlite_statement.h"

namespace dbi {

Poco::Data::Statement NewStatement(Poco::Data::Session& session) {
    if (session.connector() == "sqlite") return NewSqliteStatement(session);
    return Poco::Data::Statement(session);
}

}  // namespace dbi
