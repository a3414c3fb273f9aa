// Every statement the plug-in runs through the data layer is made here, so
// that each connector's statement reads its values exactly (see
// result/sqlite_statement.h for SQLite).
#pragma once

#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>

namespace dbi {

Poco::Data::Statement NewStatement(Poco::Data::Session& session);

}  // namespace dbi
