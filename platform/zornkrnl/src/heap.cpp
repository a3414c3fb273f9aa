// The host heap and the statistics.  Each block is malloc'd with a header in
// front; the header's magic and kind are checked on every release.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel.h"

namespace zornkrnl {
namespace {

constexpr uint32_t kLiveMagic = 0x4E524F5Au;  // "ZORN"
constexpr uint32_t kDeadMagic = 0xDEADB10Cu;

// 32 bytes keep the payload at malloc's own alignment.  The magic sits right
// before the payload: malloc scribbles its free-list links over the first
// bytes of a freed block, and the magic must survive that to tell a double
// free from a foreign pointer.
struct BlockHeader {
    uint64_t allocator_scratch[2];
    uint64_t size;
    BlockKind kind;
    uint32_t magic;
};
static_assert(sizeof(BlockHeader) == 32, "block header keeps 16-byte alignment");

std::atomic<int64_t> g_heap_blocks{0};

const char* kind_name(BlockKind kind) {
    switch (kind) {
    case BlockKind::heap: return "a Zorn_Malloc block";
    case BlockKind::strobj: return "a string object";
    case BlockKind::records: return "a value record from Zorn_NewObject(s)/Zorn_DupObject/Zorn_NewHash";
    case BlockKind::entry: return "a table entry";
    }
    return "an unknown block";
}

// Table entries are part of their table and counted there.
bool counted_as_heap(BlockKind kind) { return kind == BlockKind::heap || kind == BlockKind::strobj; }

BlockHeader* header_of(const void* p) {
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(const_cast<void*>(p)) - sizeof(BlockHeader));
}

}  // namespace

std::atomic<int64_t> g_objects{0};
std::atomic<int64_t> g_tables{0};
std::atomic<int64_t> g_handles{0};

void fatal(const char* format, ...) {
    std::fputs("zornkrnl: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

void* block_alloc(BlockKind kind, std::size_t size) {
    auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (h == nullptr) return nullptr;
    h->magic = kLiveMagic;
    h->kind = kind;
    h->size = size;
    if (counted_as_heap(kind)) g_heap_blocks.fetch_add(1, std::memory_order_relaxed);
    return h + 1;
}

std::size_t block_check(const void* p, BlockKind kind, const char* operation) {
    // A misaligned pointer is not ours, and must not be read as a header.
    if (reinterpret_cast<uintptr_t>(p) % alignof(BlockHeader) != 0)
        fatal("%s: %p is not %s handed out by the host", operation, p, kind_name(kind));
    const BlockHeader* h = header_of(p);
    if (h->magic == kDeadMagic)
        fatal("%s: %p was already released (double free or use after free)", operation, p);
    if (h->magic != kLiveMagic) fatal("%s: %p is not %s handed out by the host", operation, p, kind_name(kind));
    if (h->kind != kind)
        fatal("%s: %p is %s, not %s", operation, p, kind_name(h->kind), kind_name(kind));
    return static_cast<std::size_t>(h->size);
}

void block_free(void* p, BlockKind kind, const char* operation) {
    if (p == nullptr) return;
    block_check(p, kind, operation);
    BlockHeader* h = header_of(p);
    h->magic = kDeadMagic;
    if (counted_as_heap(kind)) g_heap_blocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(h);
}

}  // namespace zornkrnl

using namespace zornkrnl;

extern "C" {

ZORN_API void* Zorn_Malloc(size_t size) { return block_alloc(BlockKind::heap, size); }

// A size of 0 gives (or keeps) a valid empty block, never a hidden free.
ZORN_API void* Zorn_Realloc2(void* p, size_t size) {
    if (p == nullptr) return Zorn_Malloc(size);
    block_check(p, BlockKind::heap, "Zorn_Realloc2");
    BlockHeader* old = header_of(p);
    auto* h = static_cast<BlockHeader*>(std::realloc(old, sizeof(BlockHeader) + size));
    if (h == nullptr) return nullptr;  // the old block stays valid, as with realloc
    h->size = size;
    return h + 1;
}

ZORN_API void Zorn_Free(void* p) { block_free(p, BlockKind::heap, "Zorn_Free"); }

ZORN_API void Zorn_GetStats(ZornStats* out) {
    if (out == nullptr) return;
    out->heap_blocks = g_heap_blocks.load(std::memory_order_relaxed);
    out->objects = g_objects.load(std::memory_order_relaxed);
    out->tables = g_tables.load(std::memory_order_relaxed);
    out->handles = g_handles.load(std::memory_order_relaxed);
}

}  // extern "C"
