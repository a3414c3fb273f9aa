// String objects (type 6): reference counted, immutable text after a 36-byte
// header.  Tables keep every string key as one of these.
#include <cstring>

#include "kernel.h"

namespace zornkrnl {
namespace {

uint32_t fnv1a(std::string_view text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

}  // namespace

ZStrObj* strobj_new(std::string_view text) {
    auto* so = static_cast<ZStrObj*>(block_alloc(BlockKind::strobj, sizeof(ZStrObj) + text.size() + 1));
    if (so == nullptr) fatal("out of memory for a string object of %zu bytes", text.size());
    std::memset(so, 0, sizeof(ZStrObj));
    so->refs = 1;
    so->hash = fnv1a(text);
    so->len = static_cast<int32_t>(text.size());
    if (!text.empty()) std::memcpy(so->text, text.data(), text.size());
    so->text[text.size()] = '\0';
    return so;
}

void strobj_retain(ZStrObj* so) {
    block_check(so, BlockKind::strobj, "string object reference");
    if (ref_add(&so->refs, 1) <= 1) fatal("string object %p was referenced after its last release", static_cast<void*>(so));
}

void strobj_release(ZStrObj* so) {
    if (so == nullptr) return;
    block_check(so, BlockKind::strobj, "string object release");
    const int32_t left = ref_add(&so->refs, -1);
    if (left < 0) fatal("string object %p released more often than referenced", static_cast<void*>(so));
    if (left == 0) block_free(so, BlockKind::strobj, "string object release");
}

std::string_view strobj_text(const ZStrObj* so) {
    if (so == nullptr || so->len <= 0) return {};
    return {so->text, static_cast<std::size_t>(so->len)};
}

}  // namespace zornkrnl
