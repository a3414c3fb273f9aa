// SQLite keeps every integer as a signed 64-bit value, whatever type a
// column was declared with.  POCO 1.11's SQLite connector maps declared
// types such as INT, SMALLINT or INT8 to narrower integers and reads them
// with sqlite3_column_int, which silently cuts 5000000000 to 705032704.
// POCO 1.11 offers no call to change the connector's type map, so the map
// is widened once, at start-up: every signed or unsigned integer type
// narrower than 64 bits reads as a 64-bit integer.
#pragma once

namespace dbi {

// Widens the map; called once by PKG_Init, before any statement of the
// plug-in can run (statements read the map without a lock).  Later calls
// return the first call's answer.
bool WidenSqliteIntegerTypes() noexcept;

// true once the map has been widened; SQLite statements are refused otherwise.
bool SqliteIntegersWidened();

}  // namespace dbi
