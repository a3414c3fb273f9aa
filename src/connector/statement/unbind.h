// A statement that never runs, made once to hold the values of call after
// call: making a statement costs the data layer far more than binding
// values onto one.
#pragma once

#include <Poco/Data/Statement.h>

namespace dbi {

// Takes every binding and both extraction limits off `stmt`, which has never
// run, leaving it as a statement just made holds them.
void Unbind(Poco::Data::Statement& stmt);

}  // namespace dbi
