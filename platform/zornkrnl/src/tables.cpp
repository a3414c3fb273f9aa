// Host tables, laid out as an embeddable script engine lays them out.
//
// One allocation holds a small table whole: the kernel's box with the public
// ZTable in front, then the entry pointer array and the entries themselves,
// both sized from the caller's hint.  Entries that do not fit go to further
// entry blocks, which are never moved, so a slot handed out stays put; only
// the pointer arrays grow.
//
// Keys are found through
//   - the array part: while the entries so far are the integer keys 0..n-1
//     in order, key k is entries[k];
//   - for every other entry, a scan of the few entries of a small table, or
//     an open-addressing index of entry numbers once there are more.
// The ordered list of string-keyed entries is the entry array itself while
// every key is a string (a record), and a list of its own once the kinds mix.
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "kernel.h"

namespace zornkrnl {
namespace {

constexpr uint32_t kTableMagic = 0x4C42545Au;  // "ZTBL"
constexpr uint32_t kDeadTable = 0xDEAD7AB1u;

// Up to this many entries outside the array part are found by a scan.
constexpr int32_t kScanLimit = 8;
// A hint larger than this reserves no more room up front; the table grows.
constexpr int32_t kMaxReserved = 1 << 20;

struct EntryBlock {
    EntryBlock* next;
    int32_t capacity;
    int32_t spare;
    // ZEntry entries[capacity] follow.
};

// What only tables beyond a small record need: integer bounds, the index,
// further entry blocks.  A record keyed by column names never makes one.
struct TableExtra {
    uint32_t* slots = nullptr;  // index: entry number + 1, 0 = empty; null while a scan will do
    uint32_t slot_mask = 0;
    EntryBlock* blocks = nullptr;  // newest first
    ZEntry* free_next = nullptr;   // in the newest block
    int32_t free_left = 0;
    int32_t lowest = 0;
    int32_t highest = -1;
    bool has_int = false;
};

struct TableBox {
    ZTable pub;
    uint32_t magic;
    int32_t reserved;     // the hint: entries and their pointers held inline after the box
    int32_t array_count;  // entries[0..array_count) hold the keys 0..array_count-1
    int32_t inline_used;
    TableExtra* extra;    // null until needed
};

TableBox* box_of(const ZTable* t) { return static_cast<TableBox*>(t->index); }

std::size_t box_bytes(int32_t reserved) {
    return sizeof(TableBox) + static_cast<std::size_t>(reserved) * (sizeof(ZEntry*) + sizeof(ZEntry));
}

ZEntry** inline_pointers(TableBox* b) { return reinterpret_cast<ZEntry**>(b + 1); }

ZEntry* inline_entries(TableBox* b) { return reinterpret_cast<ZEntry*>(inline_pointers(b) + b->reserved); }

TableExtra* extra_of(TableBox* b) {
    if (b->extra == nullptr) b->extra = new (part_alloc(sizeof(TableExtra))) TableExtra();
    return b->extra;
}

bool has_int(const TableBox* b) { return b->extra != nullptr && b->extra->has_int; }

const uint32_t* slots_of(const TableBox* b) { return b->extra == nullptr ? nullptr : b->extra->slots; }

// While every key is a string the ordered list is the entry array itself.
bool order_shared(const ZTable& t) { return t.order == t.entries; }

uint32_t int_hash(int32_t key) {
    uint32_t h = static_cast<uint32_t>(key) * 0x9E3779B1u;
    return h ^ (h >> 15);
}

uint32_t entry_hash(const ZEntry* e) {
    return e->key.type == ZT_INT ? int_hash(e->key.v.i) : e->key.v.so->hash;
}

bool same_text(const ZEntry* e, std::string_view text) {
    const ZStrObj* so = e->key.v.so;
    return static_cast<std::size_t>(so->len) == text.size() &&
           (text.empty() || std::memcmp(so->text, text.data(), text.size()) == 0);
}

// --------------------------------------------------------------- lookup

template <class Match>
ZEntry* find(const TableBox* b, uint32_t hash, Match match) {
    ZEntry* const* entries = b->pub.entries;
    const uint32_t* slots = slots_of(b);
    if (slots == nullptr) {
        for (int32_t n = b->array_count; n < b->pub.count; ++n)
            if (match(entries[n])) return entries[n];
        return nullptr;
    }
    const uint32_t mask = b->extra->slot_mask;
    for (uint32_t i = hash & mask; slots[i] != 0; i = (i + 1) & mask) {
        ZEntry* e = entries[slots[i] - 1];
        if (match(e)) return e;
    }
    return nullptr;
}

ZEntry* find_int(const TableBox* b, int32_t key) {
    if (key >= 0 && key < b->array_count) return b->pub.entries[key];
    if (!has_int(b)) return nullptr;
    return find(b, int_hash(key), [key](const ZEntry* e) { return e->key.type == ZT_INT && e->key.v.i == key; });
}

// `so` is the key's string object when the caller has one; `hash` is only
// read once the table has an index.
ZEntry* find_text(const TableBox* b, std::string_view text, const ZStrObj* so) {
    if (b->pub.order_count == 0) return nullptr;
    const uint32_t hash = slots_of(b) == nullptr ? 0 : so != nullptr ? so->hash : text_hash(text);
    return find(b, hash, [text, so](const ZEntry* e) {
        return e->key.type == ZT_STROBJ && (e->key.v.so == so || same_text(e, text));
    });
}

// ---------------------------------------------------------------- growth

void index_insert(TableBox* b, uint32_t number) {
    TableExtra* x = b->extra;
    uint32_t i = entry_hash(b->pub.entries[number]) & x->slot_mask;
    while (x->slots[i] != 0) i = (i + 1) & x->slot_mask;
    x->slots[i] = number + 1;
}

void build_index(TableBox* b, uint32_t capacity) {
    TableExtra* x = extra_of(b);
    if (x->slots != nullptr) part_free(x->slots, (x->slot_mask + 1) * sizeof(uint32_t));
    x->slots = static_cast<uint32_t*>(part_alloc(capacity * sizeof(uint32_t)));
    std::memset(x->slots, 0, capacity * sizeof(uint32_t));
    x->slot_mask = capacity - 1;
    for (int32_t n = b->array_count; n < b->pub.count; ++n) index_insert(b, static_cast<uint32_t>(n));
}

// Keeps the index at most half full, and builds it once a scan would be long.
void index_entry(TableBox* b, int32_t number) {
    const int32_t indexed = number + 1 - b->array_count;
    if (slots_of(b) == nullptr) {
        if (indexed <= kScanLimit) return;
        uint32_t capacity = 32;
        const int32_t want = b->reserved > indexed ? b->reserved : indexed;
        while (capacity < 2u * static_cast<uint32_t>(want)) capacity *= 2;
        build_index(b, capacity);
        return;
    }
    if (2u * static_cast<uint32_t>(indexed) > b->extra->slot_mask + 1) {
        build_index(b, (b->extra->slot_mask + 1) * 2);
        return;
    }
    index_insert(b, static_cast<uint32_t>(number));
}

void grow_pointers(TableBox* b) {
    ZTable& t = b->pub;
    const bool shared = order_shared(t);
    const int32_t capacity = t.entry_cap < 4 ? 8 : t.entry_cap * 2;
    const std::size_t bytes = static_cast<std::size_t>(capacity) * sizeof(ZEntry*);
    const std::size_t used = static_cast<std::size_t>(t.count) * sizeof(ZEntry*);
    ZEntry** grown = nullptr;
    if (t.entries == inline_pointers(b)) {
        grown = static_cast<ZEntry**>(part_alloc(bytes));
        if (used > 0) std::memcpy(grown, t.entries, used);
    } else {
        grown = static_cast<ZEntry**>(
            part_grow(t.entries, static_cast<std::size_t>(t.entry_cap) * sizeof(ZEntry*), used, bytes));
    }
    t.entries = grown;
    t.entry_cap = capacity;
    if (shared) {
        t.order = t.entries;
        t.order_cap = t.entry_cap;
    }
}

ZEntry* new_entry(TableBox* b) {
    ZEntry* e = nullptr;
    if (b->inline_used < b->reserved) {
        e = inline_entries(b) + b->inline_used++;
    } else {
        TableExtra* x = extra_of(b);
        if (x->free_left == 0) {
            const int32_t count = b->pub.count;
            const int32_t capacity = count < 8 ? 8 : count > kMaxReserved ? kMaxReserved : count;
            auto* block = static_cast<EntryBlock*>(
                part_alloc(sizeof(EntryBlock) + static_cast<std::size_t>(capacity) * sizeof(ZEntry)));
            block->next = x->blocks;
            block->capacity = capacity;
            x->blocks = block;
            x->free_next = reinterpret_cast<ZEntry*>(block + 1);
            x->free_left = capacity;
        }
        e = x->free_next++;
        --x->free_left;
    }
    // One pass of stores: this is usually the first touch of fresh memory.
    static const ZEntry kEmpty = {{ZT_NIL, {0}, 0, 0, {0, 0, 0}, 0}, {ZT_NIL, {0}, 0, 0, {0, 0, 0}, 0}};
    *e = kEmpty;
    return e;
}

// Appends the entry (its key already set) to the entry array and the index.
void append(TableBox* b, ZEntry* e) {
    ZTable& t = b->pub;
    if (t.count == t.entry_cap) grow_pointers(b);
    const int32_t number = t.count;
    t.entries[number] = e;
    t.count = number + 1;
    if (e->key.type == ZT_INT && e->key.v.i == number && b->array_count == number) {
        b->array_count = number + 1;  // only while every entry so far is in the prefix, so nothing is indexed yet
        return;
    }
    index_entry(b, number);
}

void add_to_order(TableBox* b, ZEntry* e) {
    ZTable& t = b->pub;
    if (order_shared(t)) {  // still all strings: the entry array is the list
        t.order = t.entries;
        t.order_cap = t.entry_cap;
        t.order_count = t.count;
        return;
    }
    if (t.order_count == t.order_cap) {
        const int32_t capacity = t.order_cap < 4 ? 4 : t.order_cap * 2;
        t.order = static_cast<ZEntry**>(part_grow(t.order, static_cast<std::size_t>(t.order_cap) * sizeof(ZEntry*),
                                                  static_cast<std::size_t>(t.order_count) * sizeof(ZEntry*),
                                                  static_cast<std::size_t>(capacity) * sizeof(ZEntry*)));
        t.order_cap = capacity;
    }
    t.order[t.order_count++] = e;
}

// The first key that is not a string ends the sharing: the list keeps the
// string-keyed entries so far in an array of its own.
void unshare_order(TableBox* b) {
    ZTable& t = b->pub;
    if (!order_shared(t)) return;
    t.order = nullptr;
    t.order_cap = 0;
    const int32_t strings = t.order_count;
    t.order_count = 0;
    if (strings == 0) return;
    t.order_cap = strings < 4 ? 4 : strings;
    t.order = static_cast<ZEntry**>(part_alloc(static_cast<std::size_t>(t.order_cap) * sizeof(ZEntry*)));
    std::memcpy(t.order, t.entries, static_cast<std::size_t>(strings) * sizeof(ZEntry*));
    t.order_count = strings;
}

TObject* set_int(ZTable* t, int32_t key) {
    TableBox* b = box_of(t);
    if (ZEntry* found = find_int(b, key)) return &found->value;
    unshare_order(b);
    ZEntry* e = new_entry(b);
    e->key.type = ZT_INT;
    e->key.v.i = key;
    TableExtra* x = extra_of(b);
    if (!x->has_int || key < x->lowest) x->lowest = key;
    if (!x->has_int || key > x->highest) x->highest = key;
    x->has_int = true;
    append(b, e);
    return &e->value;
}

// `existing` is a string object to share as the key, when the caller has one.
TObject* set_string(ZTable* t, std::string_view key, ZStrObj* existing) {
    TableBox* b = box_of(t);
    if (ZEntry* found = find_text(b, key, existing)) return &found->value;
    ZStrObj* so = existing;
    if (so != nullptr) strobj_retain(so);
    else so = strobj_get(key);
    ZEntry* e = new_entry(b);
    e->key.type = ZT_STROBJ;
    e->key.v.so = so;
    append(b, e);
    add_to_order(b, e);
    return &e->value;
}

// Keys that are numbers with an integral 32-bit value become integer keys.
bool integral_key(const TObject* key, int32_t* out) {
    switch (key->type) {
    case ZT_INT: *out = key->v.i; return true;
    case ZT_INT64:
        if (key->v.i64 < std::numeric_limits<int32_t>::min() || key->v.i64 > std::numeric_limits<int32_t>::max())
            return false;
        *out = static_cast<int32_t>(key->v.i64);
        return true;
    case ZT_REAL:
        if (!(key->v.d >= std::numeric_limits<int32_t>::min() && key->v.d <= std::numeric_limits<int32_t>::max()) ||
            std::trunc(key->v.d) != key->v.d)
            return false;
        *out = static_cast<int32_t>(key->v.d);
        return true;
    default: return false;
    }
}

TObject* lookup(const ZTable* t, const TObject* key) {
    int32_t i = 0;
    if (integral_key(key, &i)) {
        ZEntry* e = find_int(box_of(t), i);
        return e == nullptr ? nullptr : &e->value;
    }
    std::string_view text;
    if (!narrow_bytes(key, &text)) return nullptr;
    ZEntry* e = find_text(box_of(t), text, key->type == ZT_STROBJ ? key->v.so : nullptr);
    return e == nullptr ? nullptr : &e->value;
}

}  // namespace

void table_check(const ZTable* t, const char* operation) {
    if (t == nullptr) fatal("%s: NULL table", operation);
    const TableBox* b = box_of(t);
    if (b == nullptr || (b->magic == kTableMagic && &b->pub != t))
        fatal("%s: %p is not a table of this host", operation, static_cast<const void*>(t));
    if (b->magic == kDeadTable) fatal("%s: table %p was already released", operation, static_cast<const void*>(t));
    if (b->magic != kTableMagic) fatal("%s: %p is not a table of this host", operation, static_cast<const void*>(t));
}

ZTable* table_new(int32_t size_hint) {
    const int32_t reserved = size_hint <= 0 ? 0 : size_hint > kMaxReserved ? kMaxReserved : size_hint;
    auto* b = static_cast<TableBox*>(part_alloc(box_bytes(reserved)));
    std::memset(b, 0, sizeof(TableBox));
    b->magic = kTableMagic;
    b->reserved = reserved;
    b->pub.refs = 1;
    b->pub.index = b;
    b->pub.entries = inline_pointers(b);
    b->pub.entry_cap = reserved;
    b->pub.order = b->pub.entries;
    b->pub.order_cap = reserved;
    g_tables.fetch_add(1, std::memory_order_relaxed);
    return &b->pub;
}

void table_retain(ZTable* t) {
    table_check(t, "table reference");
    if (ref_add(&t->refs, 1) <= 1) fatal("table %p was referenced after its last release", static_cast<void*>(t));
}

// Proportional to the table's size: its values, then its few blocks.
void table_release(ZTable* t) {
    if (t == nullptr) return;
    table_check(t, "table release");
    const int32_t left = ref_add(&t->refs, -1);
    if (left < 0) fatal("table %p released more often than referenced", static_cast<void*>(t));
    if (left > 0) return;
    TableBox* b = box_of(t);
    b->magic = kDeadTable;
    for (int32_t n = 0; n < t->count; ++n) {
        value_release(&t->entries[n]->value);
        value_release(&t->entries[n]->key);
    }
    if (!order_shared(*t)) part_free(t->order, static_cast<std::size_t>(t->order_cap) * sizeof(ZEntry*));
    if (t->entries != inline_pointers(b)) part_free(t->entries, static_cast<std::size_t>(t->entry_cap) * sizeof(ZEntry*));
    if (TableExtra* x = b->extra) {
        for (EntryBlock* block = x->blocks; block != nullptr;) {
            EntryBlock* next = block->next;
            part_free(block, sizeof(EntryBlock) + static_cast<std::size_t>(block->capacity) * sizeof(ZEntry));
            block = next;
        }
        if (x->slots != nullptr) part_free(x->slots, (x->slot_mask + 1) * sizeof(uint32_t));
        part_free(x, sizeof(TableExtra));
    }
    part_free(b, box_bytes(b->reserved));
    g_tables.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace zornkrnl

using namespace zornkrnl;

extern "C" {

ZORN_API TObject* Zorn_ForceTable(ZContext*, TObject* value, int32_t size_hint) {
    if (value == nullptr) fatal("Zorn_ForceTable: NULL value");
    check_not_shared_nil(value, "Zorn_ForceTable");
    if (value->type == ZT_TABLE && value->v.t != nullptr) return value;
    ZTable* t = table_new(size_hint);
    const TObject old = *value;
    value->type = ZT_TABLE;
    value->v.t = t;
    value->len = 0;
    value->hflags = 0;
    TObject dead = old;
    value_release(&dead);
    return value;
}

ZORN_API TObject* Zorn_NewHash(ZContext*, int32_t size_hint) {
    TObject* v = Zorn_NewObject();
    if (v == nullptr) return nullptr;
    v->type = ZT_TABLE;
    v->v.t = table_new(size_hint);
    return v;
}

ZORN_API TObject* Zorn_HashSetInt(ZContext*, ZTable* table, int32_t key) {
    table_check(table, "Zorn_HashSetInt");
    return set_int(table, key);
}

ZORN_API TObject* Zorn_HashSetSZString(ZContext*, ZTable* table, const char* key) {
    table_check(table, "Zorn_HashSetSZString");
    if (key == nullptr) return nullptr;
    return set_string(table, key, nullptr);
}

ZORN_API TObject* Zorn_HashSet(ZContext*, ZTable* table, const TObject* key) {
    table_check(table, "Zorn_HashSet");
    if (key == nullptr) return nullptr;
    int32_t i = 0;
    if (integral_key(key, &i)) return set_int(table, i);
    std::string_view text;
    if (!narrow_bytes(key, &text)) return nullptr;
    return set_string(table, text, key->type == ZT_STROBJ ? key->v.so : nullptr);
}

ZORN_API TObject* Zorn_HashGetInt(ZTable* table, int32_t key) {
    table_check(table, "Zorn_HashGetInt");
    ZEntry* e = find_int(box_of(table), key);
    return e == nullptr ? nullptr : &e->value;
}

ZORN_API TObject* Zorn_HashGet(ZTable* table, const TObject* key) {
    table_check(table, "Zorn_HashGet");
    return key == nullptr ? nullptr : lookup(table, key);
}

ZORN_API TObject* Zorn_HashGetSZString(ZTable* table, const char* key) {
    table_check(table, "Zorn_HashGetSZString");
    return key == nullptr ? nullptr : Zorn_HashGetStringEx(table, key, -1);
}

ZORN_API TObject* Zorn_HashGetStringEx(ZTable* table, const char* key, int32_t len) {
    table_check(table, "Zorn_HashGetStringEx");
    if (key == nullptr) return nullptr;
    const std::string_view text = len < 0 ? std::string_view(key) : std::string_view(key, static_cast<std::size_t>(len));
    ZEntry* e = find_text(box_of(table), text, nullptr);
    return e == nullptr ? nullptr : &e->value;
}

ZORN_API void Zorn_HashGetBounds(ZTable* table, int32_t* count, int32_t* lowest, int32_t* highest) {
    table_check(table, "Zorn_HashGetBounds");
    const TableBox* b = box_of(table);
    if (count != nullptr) *count = b->pub.count;
    if (lowest != nullptr) *lowest = has_int(b) ? b->extra->lowest : 0;
    if (highest != nullptr) *highest = has_int(b) ? b->extra->highest : -1;
}

}  // extern "C"
