#include "bind/typed_value.h"

#include <Poco/Exception.h>

namespace dbi {

int TypeCodeOf(std::string_view) { throw Poco::NotImplementedException("typed annotations"); }

std::optional<BindValue> HostToTypedValue(const TObject*, int) { return std::nullopt; }

std::optional<BindValue> ArgToTypedValue(const ArgValue&, int) { return std::nullopt; }

}  // namespace dbi
