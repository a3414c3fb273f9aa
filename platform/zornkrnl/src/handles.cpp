// Handle types and handles.  Types live as long as the process, like a real
// host's; a handle lives while values reference it and its type's destroy
// callback runs once, when the last reference goes.
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel.h"

namespace zornkrnl {
namespace {

constexpr uint64_t kAnyMagic = 0x5A4B48414E444C45ull;  // "ZKHANDLE"
// any_release writes this over kAnyMagic before destroy runs, so any_check tells a released handle
// from a foreign pointer.
constexpr uint64_t kDeadAny = 0xDEADDEADDEADA11Eull;

// ZAny first: the box is standard-layout, so a ZAny* is the box's address.
struct AnyBox {
    ZAny pub;
    // Read only through box_of, which depends on pub being the first member.
    uint64_t magic;
};

// Keeps the type's name alive: man.name points into the name string, and the box is never freed.
struct ManBox {
    ZAnyMan man{};
    std::string name;
};

struct TypeRegistry {
    std::mutex mutex;
    // Owns every type ever made; unique_ptr keeps each ZAnyMan's address fixed as the vector
    // grows.
    std::vector<std::unique_ptr<ManBox>> created;
    // Only types found in created can appear here, because Zorn_RegisterAnyMan checks that first.
    std::map<std::string, ZAnyMan*> registered;
};

TypeRegistry& types() {
    static TypeRegistry* registry = new TypeRegistry();  // never destroyed: handles may die at exit
    return *registry;
}

// The pointer returned stays usable after the lock drops, since types are never removed.
ZAnyMan* find_type(const char* name) {
    TypeRegistry& r = types();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.registered.find(name);
    return found == r.registered.end() ? nullptr : found->second;
}

AnyBox* box_of(const ZAny* any) { return reinterpret_cast<AnyBox*>(const_cast<ZAny*>(any)); }

// Member names reach the callback lower-cased, as the host's parser hands them on.
std::string lower(const char* name) {
    std::string out = name != nullptr ? name : "";
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int call_property(ZContext* ctx, TObject* handle, const char* name, TObject* value, int set, const char* operation) {
    // Values that are not handles give 0 instead of aborting; only a null value pointer is fatal.
    if (handle == nullptr || handle->type != ZT_HANDLE || handle->v.any == nullptr) return 0;
    if (value == nullptr) fatal("%s: NULL value", operation);
    any_check(handle->v.any, operation);
    ZAnyMan* man = handle->v.any->man;
    if (man->property == nullptr) return 0;
    const std::string member = lower(name);
    // The callback's nonzero result is folded to 1, so callers see only 0 or 1.
    return man->property(ctx, handle, member.c_str(), nullptr, nullptr, value, set) != 0;
}

}  // namespace

void any_check(const ZAny* any, const char* operation) {
    if (any == nullptr) fatal("%s: NULL handle", operation);
    const uint64_t magic = box_of(any)->magic;
    if (magic == kDeadAny) fatal("%s: handle %p was already destroyed", operation, static_cast<const void*>(any));
    if (magic != kAnyMagic) fatal("%s: %p is not a handle of this host", operation, static_cast<const void*>(any));
}

void any_retain(ZAny* any) {
    any_check(any, "handle reference");
    // A new handle starts with 0 references, so the first retain brings it to 1.
    ref_add(&any->refs, 1);
}

void any_release(ZAny* any) {
    if (any == nullptr) return;
    any_check(any, "handle release");
    // ref_add returns the count after the change; -1 means one release too many.
    const int32_t left = ref_add(&any->refs, -1);
    if (left < 0) fatal("handle %p released more often than referenced", static_cast<void*>(any));
    if (left > 0) return;
    AnyBox* box = box_of(any);
    // Marked dead before the destroy callback, so a call that reaches any_check on this handle
    // during the callback aborts.
    box->magic = kDeadAny;
    if (any->man->destroy != nullptr) any->man->destroy(nullptr, any->data);
    // The box itself is freed when owner leaves scope, after the counter is lowered.
    std::unique_ptr<AnyBox> owner(box);
    g_handles.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace zornkrnl

using namespace zornkrnl;

extern "C" {

ZORN_API ZAnyMan* Zorn_NewAnyMan(const char* name, ZornAnyCreate create, ZornAnyDestroy destroy,
                                 ZornAnyProperty property, void*, void*) {
    // An empty name is refused like a null one.
    if (name == nullptr || *name == '\0') return nullptr;
    auto box = std::make_unique<ManBox>();
    box->name = name;
    box->man.name = box->name.data();
    box->man.name_len = static_cast<int32_t>(box->name.size());
    box->man.create = create;
    box->man.destroy = destroy;
    box->man.property = property;
    ZAnyMan* man = &box->man;
    TypeRegistry& r = types();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.created.push_back(std::move(box));
    return man;
}

// A name is registered once; registering it again with another type is refused.
ZORN_API int Zorn_RegisterAnyMan(const char* name, ZAnyMan* man) {
    if (name == nullptr || man == nullptr) return 0;
    TypeRegistry& r = types();
    std::lock_guard<std::mutex> lock(r.mutex);
    bool known = false;
    // Linear search over every type created so far.
    for (const auto& box : r.created) known = known || &box->man == man;
    if (!known) fatal("Zorn_RegisterAnyMan(\"%s\"): %p was not made by Zorn_NewAnyMan", name, static_cast<void*>(man));
    // emplace never overwrites: registering the same name and type again returns 1, a different
    // type under a taken name returns 0.
    auto [it, inserted] = r.registered.emplace(name, man);
    return inserted || it->second == man ? 1 : 0;
}

ZORN_API ZAny* Zorn_NewAny(ZContext*, const char* type_name, void*, void*) {
    if (type_name == nullptr) return nullptr;
    ZAnyMan* man = find_type(type_name);
    if (man == nullptr) return nullptr;
    // A type without create, or whose create returns null, produces no handle.
    void* data = man->create != nullptr ? man->create() : nullptr;
    if (data == nullptr) return nullptr;
    auto box = std::make_unique<AnyBox>();
    box->magic = kAnyMagic;
    // The reference count starts at 0 and nothing here retains it.
    box->pub.refs = 0;
    box->pub.man = man;
    box->pub.type_name = man->name;
    box->pub.type_name_len = man->name_len;
    box->pub.data = data;
    g_handles.fetch_add(1, std::memory_order_relaxed);
    // Ownership passes to the reference count; any_release frees the box.
    return &box.release()->pub;
}

ZORN_API ZAny* Zorn_GetAny(const TObject* value) {
    // Nil and non-handle values give null without aborting; only a non-null handle pointer is
    // checked.
    if (value == nullptr || value->type != ZT_HANDLE || value->v.any == nullptr) return nullptr;
    any_check(value->v.any, "Zorn_GetAny");
    return value->v.any;
}

ZORN_API void* Zorn_GetDataFromAny(const ZAny* any) {
    if (any == nullptr) return nullptr;
    any_check(any, "Zorn_GetDataFromAny");
    return any->data;
}

ZORN_API int Zorn_AnyGetMember(ZContext* ctx, TObject* handle, const char* name, TObject* out) {
    // set is 0 here and 1 in Zorn_AnySetMember; both go through call_property.
    return call_property(ctx, handle, name, out, 0, "Zorn_AnyGetMember");
}

ZORN_API int Zorn_AnySetMember(ZContext* ctx, TObject* handle, const char* name, TObject* value) {
    return call_property(ctx, handle, name, value, 1, "Zorn_AnySetMember");
}

}  // extern "C"
