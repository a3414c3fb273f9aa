#include <mysql/errmsg.h>
#include <mysql/mysql.h>

#include "connector/mysql/mysql.h"

namespace dbi {

bool MySqlAlive(MYSQL* mysql) { return mysql_ping(mysql) == 0; }

// A prepared statement's failure leaves its error on the statement, not on
// the connection; the client closes the connection's transport when it
// finds the server gone.
bool MySqlKnownBroken(MYSQL* mysql) {
    if (mysql == nullptr || mysql->net.pvio == nullptr) return true;
    const unsigned int error = mysql_errno(mysql);
    return error == CR_SERVER_GONE_ERROR || error == CR_SERVER_LOST;
}

bool MySqlInTransaction(MYSQL* mysql) { return (mysql->server_status & SERVER_STATUS_IN_TRANS) != 0; }

bool MySqlRollBackOpen(MYSQL* mysql) {
    if ((mysql->server_status & SERVER_STATUS_IN_TRANS) == 0) return true;
    return mysql_rollback(mysql) == 0;
}

}  // namespace dbi
