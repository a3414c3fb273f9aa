// String objects (type 6): reference counted, immutable text after a 36-byte
// header.  Tables keep every string key as one of these.
//
// Texts of up to kInternMax bytes are interned, as a script engine interns
// its short strings: the string table holds one object per distinct text,
// so a hundred thousand rows keyed by five column names share five key
// objects.  The table does not own a reference; an object leaves it when
// its last holder lets go.  The step from one reference to none is taken
// under the table's lock, and so is every lookup, so a lookup never revives
// an object that is being freed.
#include <cstring>
#include <memory>

#include "kernel.h"

namespace zornkrnl {
namespace {

constexpr std::size_t kInternMax = 40;
constexpr uint8_t kInterned = 1;  // in the private byte 8 of the header

bool interned(const ZStrObj* so) { return (so->pad0[0] & kInterned) != 0; }

bool same_text(const ZStrObj* so, std::string_view text) {
    return static_cast<std::size_t>(so->len) == text.size() && std::memcmp(so->text, text.data(), text.size()) == 0;
}

ZStrObj* make(std::string_view text, uint32_t hash) {
    auto* so = static_cast<ZStrObj*>(block_alloc(BlockKind::strobj, sizeof(ZStrObj) + text.size() + 1));
    if (so == nullptr) fatal("out of memory for a string object of %zu bytes", text.size());
    std::memset(so, 0, sizeof(ZStrObj));
    so->refs = 1;
    so->hash = hash;
    so->len = static_cast<int32_t>(text.size());
    if (!text.empty()) std::memcpy(so->text, text.data(), text.size());
    so->text[text.size()] = '\0';
    return so;
}

// Open addressing with linear probing; removal shifts the following run
// back, so there are no tombstones to sweep.
class StringTable {
public:
    ZStrObj* get(std::string_view text, uint32_t hash) {
        SpinGuard guard(lock_);
        if (slots_ != nullptr) {
            for (std::size_t i = hash & mask_; slots_[i] != nullptr; i = (i + 1) & mask_) {
                ZStrObj* so = slots_[i];
                if (so->hash == hash && same_text(so, text)) {
                    ref_add(&so->refs, 1);
                    return so;
                }
            }
        }
        if ((used_ + 1) * 2 > capacity()) grow();
        ZStrObj* so = make(text, hash);
        so->pad0[0] = kInterned;
        place(so);
        ++used_;
        return so;
    }

    // Drops one reference; the last one takes the object out and frees it.
    void release(ZStrObj* so) {
        SpinGuard guard(lock_);
        const int32_t left = ref_add(&so->refs, -1);
        if (left < 0) fatal("string object %p released more often than referenced", static_cast<void*>(so));
        if (left > 0) return;
        remove(so);
        block_free(so, BlockKind::strobj, "string object release");
    }

private:
    std::size_t capacity() const { return slots_ == nullptr ? 0 : mask_ + 1; }

    void place(ZStrObj* so) {
        std::size_t i = so->hash & mask_;
        while (slots_[i] != nullptr) i = (i + 1) & mask_;
        slots_[i] = so;
    }

    void grow() {
        const std::size_t old_capacity = capacity();
        ZStrObj** old = slots_;
        const std::size_t n = old_capacity == 0 ? 64 : old_capacity * 2;
        slots_ = static_cast<ZStrObj**>(part_alloc(n * sizeof(ZStrObj*)));
        std::memset(slots_, 0, n * sizeof(ZStrObj*));
        mask_ = n - 1;
        for (std::size_t i = 0; i < old_capacity; ++i)
            if (old[i] != nullptr) place(old[i]);
        part_free(old, old_capacity * sizeof(ZStrObj*));
    }

    void remove(ZStrObj* so) {
        std::size_t i = so->hash & mask_;
        while (slots_[i] != so) {
            if (slots_[i] == nullptr) fatal("string object %p is missing from the string table", static_cast<void*>(so));
            i = (i + 1) & mask_;
        }
        slots_[i] = nullptr;
        --used_;
        // Move back every following entry whose home lies at or before the hole.
        for (std::size_t j = (i + 1) & mask_; slots_[j] != nullptr; j = (j + 1) & mask_) {
            const std::size_t home = slots_[j]->hash & mask_;
            if (((j - home) & mask_) >= ((j - i) & mask_)) {
                slots_[i] = slots_[j];
                slots_[j] = nullptr;
                i = j;
            }
        }
    }

    SpinLock lock_;
    ZStrObj** slots_ = nullptr;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
};

StringTable& strings() {
    static StringTable* table = new StringTable();  // never destroyed: values may die at exit
    return *table;
}

}  // namespace

uint32_t text_hash(std::string_view text) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

ZStrObj* strobj_get(std::string_view text) {
    const uint32_t hash = text_hash(text);
    if (text.size() <= kInternMax) return strings().get(text, hash);
    return make(text, hash);
}

void strobj_retain(ZStrObj* so) {
    block_check(so, BlockKind::strobj, "string object reference");
    if (ref_add(&so->refs, 1) <= 1) fatal("string object %p was referenced after its last release", static_cast<void*>(so));
}

void strobj_release(ZStrObj* so) {
    if (so == nullptr) return;
    block_check(so, BlockKind::strobj, "string object release");
    if (interned(so)) {
        // Above one reference nobody can be freeing it, so no lock is needed.
        int32_t refs = __atomic_load_n(&so->refs, __ATOMIC_RELAXED);
        while (refs > 1)
            if (__atomic_compare_exchange_n(&so->refs, &refs, refs - 1, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) return;
        strings().release(so);
        return;
    }
    const int32_t left = ref_add(&so->refs, -1);
    if (left < 0) fatal("string object %p released more often than referenced", static_cast<void*>(so));
    if (left == 0) block_free(so, BlockKind::strobj, "string object release");
}

std::string_view strobj_text(const ZStrObj* so) {
    if (so == nullptr || so->len <= 0) return {};
    return {so->text, static_cast<std::size_t>(so->len)};
}

}  // namespace zornkrnl
