// Host tables.  The public ZTable holds the arrays readers walk in place;
// the key index behind ZTable::index is the kernel's own.  Entries are
// allocated one by one so a slot handed out never moves; only the pointer
// arrays grow.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kernel.h"

namespace zornkrnl {
namespace {

constexpr uint64_t kTableMagic = 0x5A4B5441424C4521ull;  // "ZKTABLE!"
constexpr uint64_t kDeadTable = 0xDEADDEADDEAD7AB1ull;

// The public table lives inside the kernel's box; ZTable::index points back
// at the box.
struct TableIndex {
    uint64_t magic = kTableMagic;
    ZTable pub{};
    std::unordered_map<int32_t, ZEntry*> ints;
    // Views into the key string objects, which live as long as their entries.
    std::unordered_map<std::string_view, ZEntry*> strings;
    std::vector<ZEntry*> entries;
    std::vector<ZEntry*> order;
    bool has_int = false;
    int32_t lowest = 0;
    int32_t highest = -1;
};

TableIndex* index_of(const ZTable* t) { return static_cast<TableIndex*>(t->index); }

// The arrays the readers walk are the vectors' own storage.
void publish(ZTable* t) {
    TableIndex* ix = index_of(t);
    t->count = static_cast<int32_t>(ix->entries.size());
    t->entries = ix->entries.data();
    t->entry_cap = static_cast<int32_t>(ix->entries.capacity());
    t->order_count = static_cast<int32_t>(ix->order.size());
    t->order = ix->order.data();
    t->order_cap = static_cast<int32_t>(ix->order.capacity());
}

ZEntry* new_entry() {
    auto* e = static_cast<ZEntry*>(block_alloc(BlockKind::entry, sizeof(ZEntry)));
    if (e == nullptr) fatal("out of memory for a table entry");
    std::memset(e, 0, sizeof(ZEntry));
    value_init_nil(&e->key);
    value_init_nil(&e->value);
    return e;
}

TObject* set_int(ZTable* t, int32_t key) {
    TableIndex* ix = index_of(t);
    auto found = ix->ints.find(key);
    if (found != ix->ints.end()) return &found->second->value;
    ZEntry* e = new_entry();
    e->key.type = ZT_INT;
    e->key.v.i = key;
    ix->ints.emplace(key, e);
    ix->entries.push_back(e);
    if (!ix->has_int || key < ix->lowest) ix->lowest = key;
    if (!ix->has_int || key > ix->highest) ix->highest = key;
    ix->has_int = true;
    publish(t);
    return &e->value;
}

// `existing` is a string object to share as the key, when the caller has one.
TObject* set_string(ZTable* t, std::string_view key, ZStrObj* existing) {
    TableIndex* ix = index_of(t);
    auto found = ix->strings.find(key);
    if (found != ix->strings.end()) return &found->second->value;
    ZStrObj* so = existing;
    if (so != nullptr) strobj_retain(so);
    else so = strobj_new(key);
    ZEntry* e = new_entry();
    e->key.type = ZT_STROBJ;
    e->key.v.so = so;
    ix->strings.emplace(strobj_text(so), e);
    ix->entries.push_back(e);
    ix->order.push_back(e);
    publish(t);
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
    if (integral_key(key, &i)) return Zorn_HashGetInt(const_cast<ZTable*>(t), i);
    std::string_view text;
    if (!narrow_bytes(key, &text)) return nullptr;
    const TableIndex* ix = index_of(t);
    auto found = ix->strings.find(text);
    return found == ix->strings.end() ? nullptr : &found->second->value;
}

}  // namespace

void table_check(const ZTable* t, const char* operation) {
    if (t == nullptr) fatal("%s: NULL table", operation);
    const TableIndex* ix = index_of(t);
    if (ix == nullptr || (ix->magic == kTableMagic && &ix->pub != t))
        fatal("%s: %p is not a table of this host", operation, static_cast<const void*>(t));
    if (ix->magic == kDeadTable) fatal("%s: table %p was already released", operation, static_cast<const void*>(t));
    if (ix->magic != kTableMagic) fatal("%s: %p is not a table of this host", operation, static_cast<const void*>(t));
}

ZTable* table_new(int32_t size_hint) {
    auto box = std::make_unique<TableIndex>();
    box->pub.refs = 1;
    box->pub.index = box.get();
    if (size_hint > 0) box->entries.reserve(static_cast<std::size_t>(size_hint));
    publish(&box->pub);
    g_tables.fetch_add(1, std::memory_order_relaxed);
    return &box.release()->pub;
}

void table_retain(ZTable* t) {
    table_check(t, "table reference");
    if (ref_add(&t->refs, 1) <= 1) fatal("table %p was referenced after its last release", static_cast<void*>(t));
}

void table_release(ZTable* t) {
    if (t == nullptr) return;
    table_check(t, "table release");
    const int32_t left = ref_add(&t->refs, -1);
    if (left < 0) fatal("table %p released more often than referenced", static_cast<void*>(t));
    if (left > 0) return;
    std::unique_ptr<TableIndex> box(index_of(t));
    box->magic = kDeadTable;
    for (ZEntry* e : box->entries) {
        value_release(&e->value);
        value_release(&e->key);
        block_free(e, BlockKind::entry, "table release");
    }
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
    const TableIndex* ix = index_of(table);
    auto found = ix->ints.find(key);
    return found == ix->ints.end() ? nullptr : &found->second->value;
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
    const TableIndex* ix = index_of(table);
    auto found = ix->strings.find(text);
    return found == ix->strings.end() ? nullptr : &found->second->value;
}

ZORN_API void Zorn_HashGetBounds(ZTable* table, int32_t* count, int32_t* lowest, int32_t* highest) {
    table_check(table, "Zorn_HashGetBounds");
    const TableIndex* ix = index_of(table);
    if (count != nullptr) *count = static_cast<int32_t>(ix->entries.size());
    if (lowest != nullptr) *lowest = ix->has_int ? ix->lowest : 0;
    if (highest != nullptr) *highest = ix->has_int ? ix->highest : -1;
}

}  // extern "C"
