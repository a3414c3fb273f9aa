// The bindings of a statement checked against its text before it runs.
//
// POCO 1.11 runs a statement once per row of its first binding only
// (PostgreSQLStatementImpl::canBind, MySQLStatementImpl::canBind): a single
// value beside a list of three inserts one row and reports 1.  SQLite's
// connector binds as many values as the text has markers and drops the rest
// (SQLiteStatementImpl::bindImpl), and with no marker at all it drops every
// binding.  Checked here instead, before anything reaches the database:
//   - every binding holds the same number of rows, at least one;
//   - the bound values match the markers of the text, where the marker
//     count is known without running the statement: PostgreSQL (`$n`
//     outside literals) and ODBC (the driver's SQLNumParams; POCO's ODBC
//     connector, too, drops values beyond the markers).  A SQLite statement
//     counts its markers itself when it compiles, from the statement SQLite
//     prepared for the run (sqlite.h), and checks them with
//     CheckMarkerCount before anything is bound: counting them here would
//     prepare the text a second time on every call.  MySQL's connector
//     compares the counts itself before executing.
#pragma once

#include <cstddef>

#include <Poco/Data/AbstractBinding.h>
#include <Poco/Data/Statement.h>

#include "connector/connector.h"

namespace dbi {

// Throws Poco::Data::BindingException naming the parameters that disagree.
// connector is what ConnectorOf answered for the statement's session.
void CheckBindings(Poco::Data::Statement& stmt, const Connector& connector);

// The values the bindings fill: one per marker.
std::size_t BoundValueCount(const Poco::Data::AbstractBindingVec& bindings);

// Throws Poco::Data::BindingException when `markers` and `values` differ;
// `kind` names the backend in the message.
void CheckMarkerCount(const char* kind, std::size_t markers, std::size_t values);

}  // namespace dbi
