// The corrections each connector makes to its record sets' columns
// (Correct<Backend>Columns in connector/<backend>/record_set.cpp): the one place result conversion
// learns how a record set's values must be read.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <Poco/Data/RecordSet.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>
#include <Poco/Data/StatementImpl.h>
#include <Poco/Dynamic/Var.h>

#include "connector/connector.h"

namespace dbi {

// How one column reaches the host: the type code the host sees and, where
// the record set's own value is wrong or unusable, a reader of the right
// one for a non-NULL row.  An empty reader takes the record set's value.
struct SourceColumn {
    int type = 0;
    std::function<Poco::Dynamic::Var(std::size_t row)> read;
};

// The columns of a record set as its connector delivers them: the record
// set's own type codes, corrected where the connector gets values wrong.
// A column that cannot be delivered exactly is refused with a
// DataException naming it.
std::vector<SourceColumn> RecordSetColumns(Poco::Data::RecordSet& rs);
// The same for a record set whose session's connector the caller holds
// (SessionUse): it is not worked out again for every result.
std::vector<SourceColumn> RecordSetColumns(Poco::Data::RecordSet& rs, const Connector& connector);

// What each connector's corrections work with (connector/<backend>/record_set.cpp).
struct RecordSetParts {
    Poco::Data::RecordSet& rs;
    Poco::Data::Statement& stmt;
    Poco::Data::Session session;
    Connector connector;
};

}  // namespace dbi
