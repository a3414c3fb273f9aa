// Value records: setters, copies, release, heap records and the type checks.
//
// A setter builds the new content first and releases the old one after, so
// a value may be set from its own text, or from an element of the table it
// holds, without reading freed memory.  The temporary flag (byte 17) belongs
// to the plug-in and is never touched here.
#include <cstring>

#include "kernel.h"

namespace zornkrnl {
namespace {

// The one record handed out by Zorn_GetGlobalNilObj. Writers reject it through
// check_not_shared_nil, and that getter checks on each call that it is still a plain nil.
TObject g_nil = {ZT_NIL, {0}, 0, 0, {0, 0, 0}, 0};

// Counts 16-bit units up to the first zero unit. Every caller checks for a null pointer first.
std::size_t wide_units(const uint16_t* ws) {
    std::size_t n = 0;
    while (ws[n] != 0) ++n;
    return n;
}

TObject fresh(uint8_t type) {
    // Value-initialisation zeroes the payload, len and hflags, so only the type needs setting.
    TObject v{};
    v.type = type;
    return v;
}

// A copy of `bytes` in the host heap with `nul_bytes` zero bytes appended.
void* owned_copy(const void* data, std::size_t bytes, std::size_t nul_bytes, const char* operation) {
    // For example, a wide copy of 3 units asks for 6 + 2 = 8 bytes, and the last 2 are zeroed. A
    // null `data` is allowed only with `bytes` 0, since the memcpy is then skipped.
    auto* p = static_cast<char*>(text_alloc(bytes + nul_bytes));
    if (p == nullptr) fatal("%s: out of memory for %zu bytes", operation, bytes);
    if (bytes != 0) std::memcpy(p, data, bytes);
    std::memset(p + bytes, 0, nul_bytes);
    return p;
}

TObject owned_narrow(const char* s, std::size_t chars, const char* operation) {
    TObject v = fresh(ZT_STRING);
    v.v.s = static_cast<char*>(owned_copy(s, chars, 1, operation));
    // Narrow string lengths count the terminator: "abc" gets len 4, and an empty or null source
    // gets an owned "" with len 1.
    v.len = static_cast<int32_t>(chars + 1);
    v.hflags = ZF_OWNED;
    return v;
}

TObject owned_wide(const uint16_t* ws, std::size_t units, const char* operation) {
    TObject v = fresh(ZT_WSTRING);
    v.v.ws = static_cast<uint16_t*>(owned_copy(ws, units * 2, 2, operation));
    // Wide lengths also count the terminator in units: 3 units copied give len 4.
    v.len = static_cast<int32_t>(units + 1);
    v.hflags = ZF_OWNED;
    return v;
}

TObject owned_binary(const void* data, std::size_t bytes, const char* operation) {
    TObject v = fresh(ZT_BINARY);
    // The result is an unowned null buffer with len 0, so release_content has nothing to free.
    if (bytes == 0) return v;  // an empty byte string has no buffer
    v.v.p = owned_copy(data, bytes, 1, operation);
    // Unlike text, len is the exact byte count. The zero byte owned_copy appends is not counted.
    v.len = static_cast<int32_t>(bytes);
    v.hflags = ZF_OWNED;
    return v;
}

void release_content(const TObject& old) {
    // Only buffers marked ZF_OWNED go back to the heap. Constant strings from
    // Zorn_SetConstStringEx are left to their owner. Reference-counted kinds drop one reference.
    switch (old.type) {
    case ZT_STRING:
    case ZT_WSTRING:
    case ZT_BINARY:
        if (old.hflags & ZF_OWNED) block_free(old.v.p, BlockKind::heap, "release of a string value");
        break;
    case ZT_STROBJ: strobj_release(old.v.so); break;
    case ZT_TABLE: table_release(old.v.t); break;
    case ZT_HANDLE: any_release(old.v.any); break;
    default: break;
    }
}

void check_target(const TObject* target, const char* operation) {
    if (target == nullptr) fatal("%s: NULL target value", operation);
    check_not_shared_nil(target, operation);
}

// Installs `content` in the target, then releases what the target held.
void assign(TObject* target, const TObject& content) {
    // The old content is captured before the fields change and released only after. If `content`
    // was built from something the target owns, it is still alive while it is being installed.
    // Only these four fields are written, so the plug-in's temporary flag survives.
    const TObject old = *target;
    target->type = content.type;
    target->v = content.v;
    target->len = content.len;
    target->hflags = content.hflags;
    release_content(old);
}

std::size_t narrow_units(const char* s, int32_t len, const char* operation) {
    // A negative len means "measure it": strlen, or 0 for a null pointer. A null pointer with len
    // 0 is accepted as empty.
    if (len < 0) return s == nullptr ? 0 : std::strlen(s);
    if (s == nullptr && len > 0) fatal("%s: NULL text with a length of %d", operation, len);
    return static_cast<std::size_t>(len);
}

}  // namespace

void value_init_nil(TObject* v) {
    v->type = ZT_NIL;
    // Zeroing the 64-bit member clears at least the first 8 bytes of the payload whatever the
    // previous type was.
    v->v.i64 = 0;
    v->len = 0;
    v->hflags = 0;
}

void value_release(TObject* v) {
    // The record is set to nil before its old content is released. A release that reaches back
    // into this record then finds nil rather than the content being freed.
    const TObject old = *v;
    value_init_nil(v);
    release_content(old);
}

void check_not_shared_nil(const TObject* v, const char* operation) {
    if (v == &g_nil) fatal("%s: write into the shared nil value (Zorn_GetGlobalNilObj)", operation);
}

bool narrow_bytes(const TObject* v, std::string_view* out) {
    switch (v->type) {
    case ZT_STRING:
        // A string record's len counts its terminator, so len 4 yields the 3 bytes "abc". A len of
        // 0 or below falls back to strlen, which is how constant strings given a negative length
        // are read.
        if (v->v.s == nullptr) *out = {};
        else if (v->len <= 0) *out = std::string_view(v->v.s);
        else *out = std::string_view(v->v.s, static_cast<std::size_t>(v->len - 1));
        return true;
    case ZT_STROBJ: *out = strobj_text(v->v.so); return true;
    case ZT_BINARY:
        *out = v->v.p == nullptr || v->len <= 0 ? std::string_view()
                                                 : std::string_view(static_cast<const char*>(v->v.p), v->len);
        return true;
    default: return false;
    }
}

void value_copy_into(TObject* dst, const TObject* src) {
    // Copying a record onto itself would otherwise release the content before using it, so it is a
    // no-op.
    if (dst == src) return;
    TObject c = fresh(ZT_NIL);
    std::string_view bytes;
    switch (src->type) {
    case ZT_STRING:
        narrow_bytes(src, &bytes);
        // Constant and owned text alike become a fresh owned copy, so the copy never depends on
        // the source's buffer.
        c = owned_narrow(bytes.data(), bytes.size(), "copy of a string");
        break;
    case ZT_BINARY:
        narrow_bytes(src, &bytes);
        c = owned_binary(bytes.data(), bytes.size(), "copy of a byte string");
        break;
    case ZT_WSTRING:
        if (src->v.ws == nullptr) c = owned_wide(nullptr, 0, "copy of a wide string");
        else c = owned_wide(src->v.ws, src->len > 0 ? src->len - 1 : wide_units(src->v.ws), "copy of a wide string");
        break;
    case ZT_STROBJ:
        // The reference is taken before assign releases dst's old content. When dst already holds
        // this same object, its count therefore never touches zero in between.
        strobj_retain(src->v.so);
        c = *src;
        // The flags are cleared so the copy claims no ownership of anything taken from the source.
        c.hflags = 0;
        break;
    case ZT_TABLE:
        table_retain(src->v.t);
        c = *src;
        c.hflags = 0;
        break;
    case ZT_HANDLE:
        any_retain(src->v.any);
        c = *src;
        c.hflags = 0;
        break;
    default:  // numbers, nil, expressions, functions, raw references: plain data
        c = *src;
        c.hflags = 0;
        break;
    }
    assign(dst, c);
}

}  // namespace zornkrnl

using namespace zornkrnl;

extern "C" {

ZORN_API TObject* Zorn_GetGlobalNilObj(void) {
    // Detects a plug-in that wrote through the shared pointer despite the checks on the setters.
    if (g_nil.type != ZT_NIL || g_nil.v.i64 != 0 || g_nil.len != 0 || g_nil.hflags != 0)
        fatal("the shared nil value (Zorn_GetGlobalNilObj) was written to");
    return &g_nil;
}

ZORN_API void Zorn_SetNil(ZContext*, TObject* target) {
    check_target(target, "Zorn_SetNil");
    assign(target, fresh(ZT_NIL));
}

ZORN_API void Zorn_SetInt(ZContext*, TObject* target, int32_t v) {
    check_target(target, "Zorn_SetInt");
    TObject c = fresh(ZT_INT);
    c.v.i = v;
    assign(target, c);
}

ZORN_API void Zorn_SetInt64(ZContext*, TObject* target, int64_t v) {
    check_target(target, "Zorn_SetInt64");
    TObject c = fresh(ZT_INT64);
    c.v.i64 = v;
    assign(target, c);
}

ZORN_API void Zorn_SetReal(ZContext*, TObject* target, double v) {
    check_target(target, "Zorn_SetReal");
    TObject c = fresh(ZT_REAL);
    c.v.d = v;
    assign(target, c);
}

ZORN_API void Zorn_SetString(ZContext*, TObject* target, const char* s) {
    check_target(target, "Zorn_SetString");
    // A null `s` gives an owned empty string with len 1, not nil.
    assign(target, owned_narrow(s, s == nullptr ? 0 : std::strlen(s), "Zorn_SetString"));
}

ZORN_API void Zorn_SetStringEx(ZContext*, TObject* target, const char* s, int32_t len) {
    check_target(target, "Zorn_SetStringEx");
    assign(target, owned_narrow(s, narrow_units(s, len, "Zorn_SetStringEx"), "Zorn_SetStringEx"));
}

ZORN_API void Zorn_SetWString(ZContext*, TObject* target, const uint16_t* s) {
    check_target(target, "Zorn_SetWString");
    assign(target, owned_wide(s, s == nullptr ? 0 : wide_units(s), "Zorn_SetWString"));
}

ZORN_API void Zorn_SetWStringEx(ZContext*, TObject* target, const uint16_t* s, int32_t units) {
    check_target(target, "Zorn_SetWStringEx");
    std::size_t n = 0;
    if (units < 0) n = s == nullptr ? 0 : wide_units(s);
    else if (s == nullptr && units > 0) fatal("Zorn_SetWStringEx: NULL text with a length of %d", units);
    else n = static_cast<std::size_t>(units);
    assign(target, owned_wide(s, n, "Zorn_SetWStringEx"));
}

ZORN_API void Zorn_SetBin(ZContext*, TObject* target, const void* data, int32_t len) {
    check_target(target, "Zorn_SetBin");
    // Both checks run before anything is allocated, so a failure leaves the target untouched.
    if (len < 0) fatal("Zorn_SetBin: negative length %d", len);
    if (data == nullptr && len > 0) fatal("Zorn_SetBin: NULL data with a length of %d", len);
    assign(target, owned_binary(data, static_cast<std::size_t>(len), "Zorn_SetBin"));
}

ZORN_API void Zorn_SetConstStringEx(ZContext*, TObject* target, const char* s, int32_t len) {
    check_target(target, "Zorn_SetConstStringEx");
    TObject c = fresh(ZT_STRING);
    c.v.s = const_cast<char*>(s);
    // The text is borrowed, with hflags 0, so release never frees it. A null pointer gets len 1
    // and reads as empty. A negative len stores 0, meaning "measure on read". Otherwise len counts
    // a terminator: len 3 stores 4.
    c.len = s == nullptr ? 1 : len < 0 ? 0 : len + 1;
    assign(target, c);
}

ZORN_API void Zorn_SetConstWStringEx(ZContext*, TObject* target, const uint16_t* s, int32_t units) {
    check_target(target, "Zorn_SetConstWStringEx");
    TObject c = fresh(ZT_WSTRING);
    c.v.ws = const_cast<uint16_t*>(s);
    c.len = s == nullptr ? 1 : units < 0 ? 0 : units + 1;
    assign(target, c);
}

ZORN_API void Zorn_SetTypeAny(ZContext*, TObject* target, ZAny* handle) {
    check_target(target, "Zorn_SetTypeAny");
    // A null handle clears the target to nil instead of storing an empty handle.
    if (handle == nullptr) {
        assign(target, fresh(ZT_NIL));
        return;
    }
    // The reference is taken before assign, for the same reason as in value_copy_into.
    any_retain(handle);
    TObject c = fresh(ZT_HANDLE);
    c.v.any = handle;
    assign(target, c);
}

ZORN_API void Zorn_SetTable(ZContext*, TObject* target, ZTable* table) {
    check_target(target, "Zorn_SetTable");
    if (table == nullptr) {
        assign(target, fresh(ZT_NIL));
        return;
    }
    table_retain(table);
    TObject c = fresh(ZT_TABLE);
    c.v.t = table;
    assign(target, c);
}

ZORN_API void Zorn_FreeObjectContent(TObject* v) {
    if (v == nullptr) return;
    check_not_shared_nil(v, "Zorn_FreeObjectContent");
    value_release(v);
}

ZORN_API TObject* Zorn_NewObjects(int32_t count) {
    // A count of zero or less allocates nothing and returns null, like a failed allocation.
    if (count <= 0) return nullptr;
    auto* records = static_cast<TObject*>(
        block_alloc(BlockKind::records, sizeof(TObject) * static_cast<std::size_t>(count)));
    if (records == nullptr) return nullptr;
    // The memset clears every byte, including the plug-in's flag byte, which value_init_nil does
    // not set.
    std::memset(records, 0, sizeof(TObject) * static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) value_init_nil(&records[i]);
    g_objects.fetch_add(count, std::memory_order_relaxed);
    return records;
}

ZORN_API TObject* Zorn_NewObject(void) { return Zorn_NewObjects(1); }

ZORN_API void Zorn_FreeObjs(TObject* v, int32_t count) {
    if (v == nullptr) return;
    const std::size_t bytes = block_check(v, BlockKind::records, "Zorn_FreeObjs");
    // The block's recorded size must match the given count exactly. For example, freeing three
    // records from Zorn_NewObjects(3) with a count of 2 is fatal.
    if (count <= 0 || bytes != sizeof(TObject) * static_cast<std::size_t>(count))
        fatal("Zorn_FreeObjs: %p holds %zu records, not %d", static_cast<void*>(v), bytes / sizeof(TObject), count);
    // Each record's content is released before the block holding the records is freed.
    for (int32_t i = 0; i < count; ++i) value_release(&v[i]);
    block_free(v, BlockKind::records, "Zorn_FreeObjs");
    g_objects.fetch_sub(count, std::memory_order_relaxed);
}

ZORN_API void Zorn_FreeObj(TObject* v) {
    if (v == nullptr) return;
    const std::size_t bytes = block_check(v, BlockKind::records, "Zorn_FreeObj");
    // Only a single-record block is accepted here, so an array is never freed by its first record
    // alone.
    if (bytes != sizeof(TObject))
        fatal("Zorn_FreeObj: %p is an array of %zu records; release it with Zorn_FreeObjs", static_cast<void*>(v),
              bytes / sizeof(TObject));
    Zorn_FreeObjs(v, 1);
}

ZORN_API TObject* Zorn_DupObject(ZContext*, const TObject* src) {
    TObject* copy = Zorn_NewObject();
    // When `src` is null, the new record stays nil.
    if (copy != nullptr && src != nullptr) value_copy_into(copy, src);
    return copy;
}

ZORN_API void Zorn_CopyObject(ZContext*, TObject* dst, const TObject* src) {
    check_target(dst, "Zorn_CopyObject");
    if (src == nullptr) {
        assign(dst, fresh(ZT_NIL));
        return;
    }
    value_copy_into(dst, src);
}

ZORN_API int Zorn_NumberCheck(const TObject* v) {
    return v != nullptr && (v->type == ZT_INT || v->type == ZT_REAL || v->type == ZT_INT64);
}

// String objects count as narrow strings here. The later checks widen the set step by step: wide
// strings, then byte strings, then numbers.
ZORN_API int Zorn_StringCheck(const TObject* v) { return v != nullptr && (v->type == ZT_STRING || v->type == ZT_STROBJ); }

ZORN_API int Zorn_StringCheck2(const TObject* v) { return Zorn_StringCheck(v) || (v != nullptr && v->type == ZT_WSTRING); }

ZORN_API int Zorn_StringCheckAll(const TObject* v) { return Zorn_StringCheck2(v) || (v != nullptr && v->type == ZT_BINARY); }

ZORN_API int Zorn_StringCheckCompatible(const TObject* v) { return Zorn_StringCheckAll(v) || Zorn_NumberCheck(v); }

// A handle record with a null handle fails this check.
ZORN_API int Zorn_AnyCheck(const TObject* v) { return v != nullptr && v->type == ZT_HANDLE && v->v.any != nullptr; }

}  // extern "C"
