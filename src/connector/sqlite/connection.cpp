/*
 * Reports whether a SQLite session has an open transaction, and rolls one back, by reading
 * sqlite3_get_autocommit on the raw handle from the session's "handle" property.
 */
#include <sqlite3.h>

#include <Poco/Data/SQLite/SessionImpl.h>

#include "connector/sqlite/sqlite.h"

namespace dbi {

bool SqliteInTransaction(Poco::Data::SessionImpl* impl) {
    auto* sqlite = dynamic_cast<Poco::Data::SQLite::SessionImpl*>(impl);
    if (sqlite == nullptr) return false;
    return sqlite3_get_autocommit(Poco::AnyCast<sqlite3*>(sqlite->getProperty("handle"))) == 0;
}

bool SqliteRollBackOpen(Poco::Data::SessionImpl* impl) {
    auto* sqlite = dynamic_cast<Poco::Data::SQLite::SessionImpl*>(impl);
    if (sqlite == nullptr) return false;
    sqlite3* db = Poco::AnyCast<sqlite3*>(sqlite->getProperty("handle"));
    // Having no transaction open counts as success. A session that is not SQLite returns false
    // instead.
    if (sqlite3_get_autocommit(db) != 0) return true;
    return sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace dbi
