/*
 * TableCursor::open turns two selector values into a mode and clamps integer ranges to the table's
 * integer bounds. next then yields one entry per call and returns null once the walk is over. All
 * position lives in the cursor's own fields, and Nested mode hands every call to a cursor that
 * walks the whole inner table.
 */
#include "plugin/table_cursor.h"

#include <cstdint>

#include "plugin/host_api.h"

namespace dbi {
namespace {

bool absent_or_nil(TObject* v) { return v == nullptr || v == Zorn_GetGlobalNilObj() || v->type == ZT_NIL; }

}  // namespace

TableCursor TableCursor::open(ZTable* table, const TObject* first, const TObject* second) {
    TableCursor c;
    c.table = table;
    if (table == nullptr) return c;

    // Examples: (nil, 5) walks keys 0 to 5, (3, nil) walks from 3 to the highest integer key, and
    // (3, 7) walks 3 to 7. A string or a lone number does one lookup, and a table walks that
    // table.
    const bool first_nil = first != nullptr && first->type == ZT_NIL;
    const bool second_nil = second != nullptr && second->type == ZT_NIL;
    const bool first_number = first != nullptr && Zorn_NumberCheck(first);
    const bool second_number = second != nullptr && Zorn_NumberCheck(second);

    if (first == nullptr && second == nullptr) {
        c.mode = All;
    } else if (first_nil && second_nil) {
        c.mode = All;
    } else if (first_nil && second_number) {
        c.mode = IntRange;
        c.range_start = 0;
        c.range_end = Zorn_AsInt(second);
    } else if (first_number && second_nil) {
        // If the bounds call leaves highest at -1, the range ends below any start of 0 or more and
        // yields nothing.
        int32_t count = 0, lowest = 0, highest = -1;
        Zorn_HashGetBounds(table, &count, &lowest, &highest);
        c.mode = IntRange;
        c.range_start = Zorn_AsInt(first);
        c.range_end = highest;
    } else if (first_number && second_number) {
        c.mode = IntRange;
        c.range_start = Zorn_AsInt(first);
        c.range_end = Zorn_AsInt(second);
    } else if (first != nullptr && Zorn_StringCheckAll(first)) {
        c.mode = StringKey;
        c.key = first;
    } else if (first_number) {
        c.mode = NumberKey;
        c.key = first;
    } else if (first != nullptr && first->type == ZT_TABLE) {
        c.mode = Nested;
        c.nested = std::make_unique<TableCursor>(open(first->v.t, nullptr, nullptr));
    }
    if (c.mode == IntRange) {
        // Keys outside the table's integer bounds cannot be present: clamp, so
        // a huge range over a small table costs nothing.
        int32_t count = 0, lowest = 0, highest = -1;
        Zorn_HashGetBounds(table, &count, &lowest, &highest);
        if (c.range_start < lowest) c.range_start = lowest;
        if (c.range_end > highest) c.range_end = highest;
        // Prevents current = range_start - 1 from overflowing below INT32_MIN.
        if (c.range_start == INT32_MIN) c.range_start = INT32_MIN + 1;
        // The cursor starts one before the range because next increments before each lookup.
        c.current = c.range_start - 1;
    }
    return c;
}

ZEntry* TableCursor::next() {
    switch (mode) {
    case All:
        // The ordered list is walked first; after it, the entry array yields only entries whose
        // key is neither ZT_STROBJ nor nil.
        if (list_position < table->order_count && ++list_position < table->order_count)
            return table->order[list_position];
        while (++current < table->count) {
            ZEntry* e = table->entries[current];
            if (e->key.type != ZT_STROBJ && e->key.type != ZT_NIL) return e;
        }
        // Parking current at count makes every later call return null at once.
        current = table->count;
        return nullptr;
    case IntRange:
        // For range 3 to 5 with only key 4 present, the first call skips 3 and returns 4, and the
        // second finds 5 absent and returns null.
        while (current < range_end) {
            TObject* value = Zorn_HashGetInt(table, ++current);
            if (!absent_or_nil(value)) return EntryOf(value);
        }
        return nullptr;
    case StringKey:
    case NumberKey: {
        // Either field being set shows the single lookup was already made.
        if (found != nullptr || current != -1) return nullptr;
        current = 0;  // the single lookup is done, whatever it found
        TObject* value = Zorn_HashGet(table, key);
        if (absent_or_nil(value)) return nullptr;
        found = EntryOf(value);
        return found;
    }
    case Nested:
        return nested ? nested->next() : nullptr;
    default:
        return nullptr;
    }
}

}  // namespace dbi
