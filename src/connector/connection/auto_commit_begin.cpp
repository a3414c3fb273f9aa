/*
 * Turns auto-commit off on an open ODBC session so that the data layer's begin() can start a
 * transaction.
 */
#include "connector/connection/auto_commit_begin.h"

namespace dbi {

bool LeaveAutoCommitToBegin(Poco::Data::Session& session, const Connector& connector) {
    if (!connector.is_odbc() || session.isTransaction() || !session.getFeature("autoCommit")) return false;
    session.setFeature("autoCommit", false);
    return true;
}

}  // namespace dbi
