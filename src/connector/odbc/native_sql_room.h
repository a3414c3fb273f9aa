// The SQLite ODBC driver's SQLNativeSql writes a terminating NUL into its
// *input* text, at the position of the output buffer's last byte
// (`sqlin[sqlMax - 1] = '\0'`).  POCO 1.11 calls SQLNativeSql for the text
// of its error message whenever a statement fails (ODBCStatementImpl::
// checkError -> nativeSQL), with an output buffer twice the size of the
// text: so every failed statement on that driver wrote a zero byte past the
// end of a heap block, and the process crashed some time later.
//
// The repair re-points POCO's ODBC library's import of SQLNativeSql to a
// function that hands the driver a copy of the text with room up to the
// output size.  The driver manager and the other drivers see the same call
// as before.
#pragma once

#include <sql.h>

namespace dbi {

// SQLNativeSql with the input copied into a buffer of at least the output's
// size (plus one byte); what POCO's ODBC library calls once the repair is in.
SQLRETURN SQL_API NativeSqlWithRoom(SQLHDBC connection, SQLCHAR* text, SQLINTEGER textLength, SQLCHAR* out,
                                    SQLINTEGER outCapacity, SQLINTEGER* outLength);

// Installs the repair; called once at start-up, before any ODBC statement
// runs.  Returns false when it could not be installed (POCO's ODBC library
// not loaded, or a processor whose relocations are not known).
bool GiveNativeSqlTextRoom() noexcept;

}  // namespace dbi
