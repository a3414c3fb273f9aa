// SQLite integer columns read at their full 64 bits (see the .cpp).
#pragma once

namespace dbi {

// true once the SQLite connector's type map has been widened at load time.
bool SqliteIntegersWidened();

}  // namespace dbi
