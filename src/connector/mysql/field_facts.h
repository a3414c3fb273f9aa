// Facts about MySQL result fields that more than one reader needs.
#pragma once

namespace dbi {

// The character set number of MySQL's "binary" collation: a BLOB or
// VARBINARY column in it holds bytes; any other makes the column text.
constexpr unsigned kMySqlBinaryCharset = 63;

}  // namespace dbi
