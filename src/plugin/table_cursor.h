// A walk over the entries of a host table.  The selector chooses what is
// walked: everything, an integer range, one key, or the entries of another
// table.  Entries are read in place from the host's own structures and come
// back as the host keeps them: the key record followed by the value record.
#pragma once

#include <cstdint>
#include <memory>

#include <zorn.h>

namespace dbi {

struct TableCursor {
    enum Mode : int32_t { Nothing = 0, All = 1, IntRange = 2, StringKey = 3, NumberKey = 4, Nested = 5 };

    int32_t mode = Nothing;
    int32_t list_position = -1;      // position in the ordered entry list
    int32_t current = -1;            // current integer key / entry-array index
    int32_t range_start = 0;
    int32_t range_end = -1;          // inclusive
    const TObject* key = nullptr;    // modes 3 and 4
    ZEntry* found = nullptr;         // modes 3 and 4: the entry already delivered
    ZTable* table = nullptr;
    std::unique_ptr<TableCursor> nested;

    // Positions a cursor before the first entry.  first and second may be null
    // (absent).
    static TableCursor open(ZTable* table, const TObject* first, const TObject* second);
    // The next entry, or null when the walk is over.
    ZEntry* next();
    // Releases the nested cursor.
    void close() { nested.reset(); }
};

// The entry that holds a value slot returned by the host's lookups.
inline ZEntry* EntryOf(TObject* value) { return reinterpret_cast<ZEntry*>(value - 1); }

}  // namespace dbi
