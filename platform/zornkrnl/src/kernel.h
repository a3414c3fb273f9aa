// Internals shared by the kernel's translation units.  Nothing here is
// exported; the public contract is zorn.h.
//
// Every block the kernel hands out carries a header with a magic and
// a kind, so that a pointer the kernel did not hand out (or already took
// back) is caught at the door with a message instead of corrupting memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <zorn.h>

namespace zornkrnl {

// Prints "zornkrnl: <message>" to stderr and aborts: the caller broke the
// contract in a way a real host could not survive either.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

enum class BlockKind : uint32_t {
    heap = 1,     // Zorn_Malloc: strings, plug-in buffers
    strobj = 2,   // a ZStrObj
    records = 3,  // Zorn_NewObject(s) / Zorn_DupObject / Zorn_NewHash
};

// A lock for the few short critical sections of the heap and the string
// table: uncontended it costs one atomic exchange.
class SpinLock {
public:
    void lock() {
        while (flag_.exchange(true, std::memory_order_acquire))
            while (flag_.load(std::memory_order_relaxed)) relax();
    }
    void unlock() { flag_.store(false, std::memory_order_release); }

private:
    static void relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    std::atomic<bool> flag_{false};
};

class SpinGuard {
public:
    explicit SpinGuard(SpinLock& lock) : lock_(lock) { lock_.lock(); }
    ~SpinGuard() { lock_.unlock(); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    SpinLock& lock_;
};

// Raw kernel blocks; they count in the statistics by kind.
void* block_alloc(BlockKind kind, std::size_t size);
// Aborts unless p is a live block of that kind; returns the block's size.
std::size_t block_check(const void* p, BlockKind kind, const char* operation);
void block_free(void* p, BlockKind kind, const char* operation);
// A heap block for text that needs no alignment (a smaller header); released
// like any heap block.
void* text_alloc(std::size_t size);

// Kernel-private arrays without a header, from the same size classes; the
// owner passes the size it asked for back when it frees.  Out of memory is fatal.
void* part_alloc(std::size_t size);
void part_free(void* p, std::size_t size);
// A part grown to `size` bytes with its first `used` bytes kept; it may move.
void* part_grow(void* p, std::size_t old_size, std::size_t used, std::size_t size);

// Statistics counters (heap blocks are counted inside block_alloc/free).
extern std::atomic<int64_t> g_objects;
extern std::atomic<int64_t> g_tables;
extern std::atomic<int64_t> g_handles;

// Reference counts live in the public structs as plain int32_t fields.
inline int32_t ref_add(int32_t* refs, int32_t delta) { return __atomic_add_fetch(refs, delta, __ATOMIC_ACQ_REL); }

// String objects (type 6).  Short texts are interned: one object per
// distinct text, which every holder shares.  The caller gets one reference.
ZStrObj* strobj_get(std::string_view text);
uint32_t text_hash(std::string_view text);
void strobj_retain(ZStrObj* so);
void strobj_release(ZStrObj* so);
std::string_view strobj_text(const ZStrObj* so);

// Tables.
ZTable* table_new(int32_t size_hint);
void table_retain(ZTable* t);
void table_release(ZTable* t);
void table_check(const ZTable* t, const char* operation);

// Handles.
void any_retain(ZAny* any);
void any_release(ZAny* any);
void any_check(const ZAny* any, const char* operation);

// Values.
void value_init_nil(TObject* v);          // nil, length 0; the temporary flag is left alone
void value_release(TObject* v);           // what the value owns goes back; the value becomes nil
void value_copy_into(TObject* dst, const TObject* src);  // dst's old content released after the copy
void check_not_shared_nil(const TObject* v, const char* operation);

// Bytes of a narrow string kind (2, 6, 11): the text and whether it is one.
bool narrow_bytes(const TObject* v, std::string_view* out);

// Converts wide text to the host narrow code page (GB18030, else ANSI).
std::string wide_to_host_narrow(const uint16_t* ws, std::size_t units);

}  // namespace zornkrnl
