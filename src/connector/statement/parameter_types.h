// The types a statement's parameters are declared to the database with, in
// marker order, in the data layer's column data types.  FDT_UNKNOWN (and
// FDT_STRING, FDT_WSTRING) leave a parameter's type to the database, which
// infers it from where the marker stands.
#pragma once

#include <vector>

#include <Poco/Data/MetaColumn.h>

namespace dbi {

using ParameterTypes = std::vector<Poco::Data::MetaColumn::ColumnDataType>;

}  // namespace dbi
