// The data sets an execution yields after its first.
//
// POCO 1.11 stops at a statement's first data set when it extracts
// automatically (a procedure call over ODBC may return several); the rest
// are read here through the connector's client library, in order, so that
// none is lost and the connection is left ready for the next statement.
#pragma once

#include <memory>
#include <vector>

#include <Poco/Data/Statement.h>

#include "connector/connector.h"
#include "connector/result_source.h"

namespace dbi {

// Call after the statement executed and its first record set was taken.
// Empty for connectors whose statements yield one data set.
std::vector<std::unique_ptr<ResultSource>> TakeFurtherResults(Poco::Data::Statement& stmt,
                                                              const Connector& connector);

}  // namespace dbi
