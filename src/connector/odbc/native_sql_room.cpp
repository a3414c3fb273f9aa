/*
 * Wraps SQLNativeSql so the driver gets a zero-filled copy of the input text, sized to the larger
 * of the text and the output buffer plus one byte. GiveNativeSqlTextRoom points POCO's ODBC
 * library's imports at the wrapper once.
 */
#include "connector/odbc/odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "connector/gate/library_import.h"
#include "connector/gate/poco_gate.h"

namespace dbi {

SQLRETURN SQL_API NativeSqlWithRoom(SQLHDBC connection, SQLCHAR* text, SQLINTEGER textLength, SQLCHAR* out,
                                    SQLINTEGER outCapacity, SQLINTEGER* outLength) {
    if (text == nullptr) return SQLNativeSql(connection, text, textLength, out, outCapacity, outLength);
    try {
        // SQL_NTS means the text is NUL-terminated, so its length is measured; otherwise
        // textLength is taken as the byte count.
        const std::size_t length =
            textLength == SQL_NTS ? std::strlen(reinterpret_cast<const char*>(text)) : static_cast<std::size_t>(textLength);
        // One byte more than the larger of the two: a driver may terminate
        // the copy at either length.
        std::vector<SQLCHAR> room(std::max<std::size_t>(length, outCapacity > 0 ? outCapacity : 0) + 1, 0);
        // Bytes past the text stay zero. For example, a 10-byte text with outCapacity 20 gets 21
        // bytes, so a write at index 19 stays inside the buffer.
        std::memcpy(room.data(), text, length);
        return SQLNativeSql(connection, room.data(), textLength, out, outCapacity, outLength);
    } catch (const std::bad_alloc&) {
        // A failed allocation becomes SQL_ERROR instead of an exception leaving an ODBC entry
        // point.
        return SQL_ERROR;
    }
}

bool GiveNativeSqlTextRoom() noexcept {
    // The two results add as 0 or 1 each, so `installed` is true when either import was replaced.
    // The static makes the replacement run once.
    static const bool installed = ReplaceLibraryImport(gate::kPocoOdbcLibrary, "SQLNativeSqlA",
                                                       reinterpret_cast<void*>(&NativeSqlWithRoom)) +
                                      ReplaceLibraryImport(gate::kPocoOdbcLibrary, "SQLNativeSql",
                                                           reinterpret_cast<void*>(&NativeSqlWithRoom)) >
                                  0;
    return installed;
}

}  // namespace dbi
