// The host heap and the statistics.
//
// Small blocks come from size classes: each class carves fixed-size cells
// out of 64 KiB slabs and keeps the cells given back on a free list, so a
// result of a million small values costs a million pointer pushes and pops,
// not a million trips through malloc.  Slabs are kept for reuse, as a
// script engine's allocator keeps its pages.  Larger blocks go to malloc.
//
// Slabs are cut from arenas mapped from the system: small ones at first, and
// once the heap is large, 2 MiB arenas the kernel may back with huge pages,
// so that building a large result takes one page fault per 2 MiB instead of
// one per 4 KiB (on a virtual machine a fault costs more than the zeroing).
//
// Every block the host hands out (Zorn_Malloc, string objects, value
// records) carries a 16-byte header with a magic and a kind, so a pointer
// the kernel did not hand out (or already took back) is caught at the door.
// The text buffers of string values, which need no alignment, carry an
// 8-byte header of the same kind instead: a short string costs 24 bytes.
// Kernel-private arrays (table parts) use the same classes without a header:
// their owner knows their size.
//
// Under AddressSanitizer every block is its own malloc, so the sanitizer
// still sees each use after free.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstddef>

#include <sys/mman.h>

#include "kernel.h"

namespace zornkrnl {
namespace {

constexpr uint32_t kLiveMagic = 0x4E524F5Au;  // "ZORN"
constexpr uint32_t kDeadMagic = 0xDEADB10Cu;
constexpr uint32_t kLiveCompact = 0x6E726F7Au;  // "zorn"
constexpr uint32_t kDeadCompact = 0xDEADB10Du;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooling = false;
#else
constexpr bool kPooling = true;
#endif

constexpr std::size_t kGrain = 8;
constexpr std::size_t kMaxPooled = 1024;
constexpr std::size_t kClasses = kMaxPooled / kGrain + 1;
constexpr std::size_t kSlab = 64 * 1024;
constexpr std::size_t kSmallArena = 256 * 1024;
constexpr std::size_t kHugeArena = 2 * 1024 * 1024;
constexpr std::size_t kHugeAfter = 4 * 1024 * 1024;  // arenas mapped so far before huge ones

// The magic sits right before the payload; a free cell's list link goes
// into its last bytes, so the magic of a released block survives to tell a
// double free from a foreign pointer.
struct BlockHeader {
    uint64_t size;
    uint8_t kind;     // a BlockKind
    uint8_t pooled;   // 1: a size-class cell; 0: malloc'd behind a scratch area
    uint16_t spare;
    uint32_t magic;
};
static_assert(sizeof(BlockHeader) == 16, "block header keeps 16-byte alignment");

struct CompactHeader {
    uint16_t size;
    uint8_t kind;  // a BlockKind
    uint8_t spare;
    uint32_t magic;
};
static_assert(sizeof(CompactHeader) == 8, "compact header: 8 bytes");

// A malloc'd block keeps 16 bytes of scratch in front of its header: malloc
// writes its own free-list links over the first bytes of a freed block.
constexpr std::size_t kScratch = 16;

struct SizeClass {
    SpinLock lock;
    void* free_list = nullptr;
    char* bump = nullptr;
    char* bump_end = nullptr;
};

SizeClass g_classes[kClasses];

struct Arena {
    SpinLock lock;
    char* next = nullptr;
    char* end = nullptr;
    std::size_t mapped = 0;
};

Arena g_arena;

// A region of `size` bytes aligned to `size`, so that a huge page can back it.
char* map_aligned(std::size_t size) {
    void* p = mmap(nullptr, size * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + size - 1) / size * size;
    if (aligned > start) munmap(p, aligned - start);
    const uintptr_t tail = aligned + size;
    if (start + size * 2 > tail) munmap(reinterpret_cast<void*>(tail), start + size * 2 - tail);
    return reinterpret_cast<char*>(aligned);
}

char* slab_alloc() {
    SpinGuard guard(g_arena.lock);
    if (static_cast<std::size_t>(g_arena.end - g_arena.next) < kSlab) {
        const bool huge = g_arena.mapped >= kHugeAfter;
        const std::size_t size = huge ? kHugeArena : kSmallArena;
        char* region = nullptr;
        if (huge) {
            region = map_aligned(size);
            if (region != nullptr) madvise(region, size, MADV_HUGEPAGE);  // a hint: refused, it is still memory
        } else {
            void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            region = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
        }
        if (region == nullptr) return nullptr;
        g_arena.next = region;
        g_arena.end = region + size;
        g_arena.mapped += size;
    }
    char* slab = g_arena.next;
    g_arena.next += kSlab;
    return slab;
}

std::atomic<int64_t> g_heap_blocks{0};

const char* kind_name(BlockKind kind) {
    switch (kind) {
    case BlockKind::heap: return "a Zorn_Malloc block";
    case BlockKind::strobj: return "a string object";
    case BlockKind::records: return "a value record from Zorn_NewObject(s)/Zorn_DupObject/Zorn_NewHash";
    }
    return "an unknown block";
}

bool counted_as_heap(BlockKind kind) { return kind == BlockKind::heap || kind == BlockKind::strobj; }

BlockHeader* header_of(const void* p) {
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(const_cast<void*>(p)) - sizeof(BlockHeader));
}

CompactHeader* compact_of(const void* p) {
    return reinterpret_cast<CompactHeader*>(static_cast<char*>(const_cast<void*>(p)) - sizeof(CompactHeader));
}

uint32_t magic_before(const void* p) {
    uint32_t m = 0;
    std::memcpy(&m, static_cast<const char*>(p) - sizeof m, sizeof m);
    return m;
}

std::size_t rounded(std::size_t size) { return size == 0 ? kGrain : (size + kGrain - 1) / kGrain * kGrain; }

// Cells of headed blocks are multiples of 16, so their payloads stay 16-byte aligned.
std::size_t full_cell(std::size_t size) { return (sizeof(BlockHeader) + size + 15) / 16 * 16; }

[[noreturn]] void not_ours(const void* p, BlockKind kind, const char* operation) {
    fatal("%s: %p is not %s handed out by the host", operation, p, kind_name(kind));
}

void check_kind(const void* p, uint8_t actual, BlockKind kind, const char* operation) {
    if (actual != static_cast<uint8_t>(kind))
        fatal("%s: %p is %s, not %s", operation, p, kind_name(static_cast<BlockKind>(actual)), kind_name(kind));
}

bool pooled_size(std::size_t size) { return kPooling && size <= kMaxPooled; }

// A free cell keeps its list link in its last 8 bytes, clear of both
// header formats, so the magic of a released block survives there.
char* link_of(void* cell, std::size_t size) { return static_cast<char*>(cell) + size - sizeof(void*); }

void* cell_alloc(std::size_t size) {
    const std::size_t cell = rounded(size);
    SizeClass& c = g_classes[cell / kGrain];
    SpinGuard guard(c.lock);
    if (c.free_list != nullptr) {
        void* p = c.free_list;
        std::memcpy(&c.free_list, link_of(p, cell), sizeof(void*));
        return p;
    }
    if (c.bump == nullptr || static_cast<std::size_t>(c.bump_end - c.bump) < cell) {
        // The rest of a slab too short for one more cell is left unused.
        char* slab = slab_alloc();
        if (slab == nullptr) return nullptr;
        c.bump = slab;
        c.bump_end = slab + kSlab;
    }
    void* p = c.bump;
    c.bump += cell;
    return p;
}

void cell_free(void* p, std::size_t size) {
    const std::size_t cell = rounded(size);
    SizeClass& c = g_classes[cell / kGrain];
    SpinGuard guard(c.lock);
    std::memcpy(link_of(p, cell), &c.free_list, sizeof(void*));
    c.free_list = p;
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

void* part_alloc(std::size_t size) {
    void* p = pooled_size(size) ? cell_alloc(size) : std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) fatal("out of memory for %zu bytes of a table", size);
    return p;
}

void part_free(void* p, std::size_t size) {
    if (p == nullptr) return;
    if (pooled_size(size)) cell_free(p, size);
    else std::free(p);
}

// Parts too large for the classes grow through realloc, as a script
// engine's arrays do: the C library moves a large block by remapping its
// pages, where a new block would be copied into and faulted in page by page.
void* part_grow(void* p, std::size_t old_size, std::size_t used, std::size_t size) {
    if (!pooled_size(old_size) && !pooled_size(size)) {
        void* grown = std::realloc(p, size);
        if (grown == nullptr) fatal("out of memory for %zu bytes of a table", size);
        return grown;
    }
    void* grown = part_alloc(size);
    if (used != 0) std::memcpy(grown, p, used);
    part_free(p, old_size);
    return grown;
}

void* block_alloc(BlockKind kind, std::size_t size) {
    BlockHeader* h = nullptr;
    const std::size_t total = sizeof(BlockHeader) + size;
    if (total < size) return nullptr;  // the size wrapped around
    if (pooled_size(full_cell(size))) {
        h = static_cast<BlockHeader*>(cell_alloc(full_cell(size)));
        if (h == nullptr) return nullptr;
        h->pooled = 1;
    } else {
        auto* raw = static_cast<char*>(std::malloc(kScratch + total));
        if (raw == nullptr) return nullptr;
        h = reinterpret_cast<BlockHeader*>(raw + kScratch);
        h->pooled = 0;
    }
    h->magic = kLiveMagic;
    h->kind = static_cast<uint8_t>(kind);
    h->size = size;
    h->spare = 0;
    if (counted_as_heap(kind)) g_heap_blocks.fetch_add(1, std::memory_order_relaxed);
    return h + 1;
}

void* text_alloc(std::size_t size) {
    if (!pooled_size(sizeof(CompactHeader) + size)) return block_alloc(BlockKind::heap, size);
    auto* h = static_cast<CompactHeader*>(cell_alloc(sizeof(CompactHeader) + size));
    if (h == nullptr) return nullptr;
    h->size = static_cast<uint16_t>(size);
    h->kind = static_cast<uint8_t>(BlockKind::heap);
    h->spare = 0;
    h->magic = kLiveCompact;
    g_heap_blocks.fetch_add(1, std::memory_order_relaxed);
    return h + 1;
}

std::size_t block_check(const void* p, BlockKind kind, const char* operation) {
    // A misaligned pointer is not ours, and must not be read as a header.
    if (reinterpret_cast<uintptr_t>(p) % alignof(CompactHeader) != 0) not_ours(p, kind, operation);
    const uint32_t magic = magic_before(p);
    if (magic == kDeadMagic || magic == kDeadCompact)
        fatal("%s: %p was already released (double free or use after free)", operation, p);
    if (magic == kLiveCompact) {
        check_kind(p, compact_of(p)->kind, kind, operation);
        return compact_of(p)->size;
    }
    if (magic != kLiveMagic || reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t) != 0)
        not_ours(p, kind, operation);
    check_kind(p, header_of(p)->kind, kind, operation);
    return static_cast<std::size_t>(header_of(p)->size);
}

void block_free(void* p, BlockKind kind, const char* operation) {
    if (p == nullptr) return;
    const std::size_t size = block_check(p, kind, operation);
    if (counted_as_heap(kind)) g_heap_blocks.fetch_sub(1, std::memory_order_relaxed);
    if (magic_before(p) == kLiveCompact) {
        CompactHeader* c = compact_of(p);
        c->magic = kDeadCompact;
        cell_free(c, sizeof(CompactHeader) + size);
        return;
    }
    BlockHeader* h = header_of(p);
    h->magic = kDeadMagic;
    if (h->pooled != 0) cell_free(h, full_cell(size));
    else std::free(reinterpret_cast<char*>(h) - kScratch);
}

}  // namespace zornkrnl

using namespace zornkrnl;

extern "C" {

ZORN_API void* Zorn_Malloc(size_t size) { return block_alloc(BlockKind::heap, size); }

// A size of 0 gives (or keeps) a valid empty block, never a hidden free.
ZORN_API void* Zorn_Realloc2(void* p, size_t size) {
    if (p == nullptr) return Zorn_Malloc(size);
    const std::size_t old_size = block_check(p, BlockKind::heap, "Zorn_Realloc2");
    const bool compact = magic_before(p) == kLiveCompact;
    BlockHeader* old = header_of(p);
    if (!compact && old->pooled == 0 && !pooled_size(full_cell(size))) {
        auto* raw = static_cast<char*>(std::realloc(reinterpret_cast<char*>(old) - kScratch, kScratch + sizeof(BlockHeader) + size));
        if (raw == nullptr) return nullptr;  // the old block stays valid, as with realloc
        auto* h = reinterpret_cast<BlockHeader*>(raw + kScratch);
        h->size = size;
        return h + 1;
    }
    if (!compact && old->pooled != 0 && full_cell(size) == full_cell(old_size)) {
        old->size = size;  // the same cell holds it
        return p;
    }
    void* moved = Zorn_Malloc(size);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, p, old_size < size ? old_size : size);
    Zorn_Free(p);
    return moved;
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
