#include "exec/listeners.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "plugin/functions.h"
#include "plugin/host_api.h"
#include "plugin/text.h"

namespace dbi {
namespace {

// A host value kept as a listener: the registry's own copy, released when
// the listener is replaced.  Such listeners are kept and handed back, never
// called.
struct StoredValue {
    TObject* value = nullptr;
    ZContext* ctx = nullptr;  // the context it came from
    StoredValue(ZContext* c, const TObject* v) : value(Zorn_DupObject(c, v)), ctx(c) {}
    ~StoredValue() { Zorn_FreeObj(value); }  // releases the content too
    StoredValue(const StoredValue&) = delete;
    StoredValue& operator=(const StoredValue&) = delete;
};

using Listener = std::variant<std::string, std::unique_ptr<StoredValue>>;

std::mutex& ListenerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<ListenerKind, Listener>& ListenerRegistry() {
    static std::map<ListenerKind, Listener> registry;
    return registry;
}

// Set while a listener runs on this thread: a listener's own dbi_exec calls
// run none, or a listener that executes SQL would call itself without end.
thread_local bool t_listenerRunning = false;

class ListenerRunning {
public:
    ListenerRunning() { t_listenerRunning = true; }
    ~ListenerRunning() { t_listenerRunning = false; }
    ListenerRunning(const ListenerRunning&) = delete;
    ListenerRunning& operator=(const ListenerRunning&) = delete;
};

// Byte-wise, ASCII letters folded, over the whole length.
bool SameKind(std::string_view given, std::string_view kind) {
    if (given.size() != kind.size()) return false;
    for (std::size_t i = 0; i < given.size(); ++i) {
        auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (upper(given[i]) != upper(kind[i])) return false;
    }
    return true;
}

std::optional<ListenerKind> KindOf(const std::string& text) {
    if (SameKind(text, "before_execute")) return ListenerKind::BeforeExecute;
    if (SameKind(text, "after_execute")) return ListenerKind::AfterExecute;
    return std::nullopt;
}

// The name of the listener of a kind, when it is a callable one.
std::optional<std::string> CallableListener(ListenerKind kind) {
    std::lock_guard<std::mutex> lock(ListenerMutex());
    auto found = ListenerRegistry().find(kind);
    if (found == ListenerRegistry().end()) return std::nullopt;
    if (const auto* name = std::get_if<std::string>(&found->second)) return *name;
    return std::nullopt;
}

// Puts the listener in place; returns the one it replaced, if any.
std::optional<Listener> Replace(ListenerKind kind, Listener listener) {
    std::lock_guard<std::mutex> lock(ListenerMutex());
    auto [it, inserted] = ListenerRegistry().try_emplace(kind, std::move(listener));
    if (inserted) return std::nullopt;
    std::optional<Listener> old(std::move(it->second));
    it->second = std::move(listener);
    return old;
}

void NilRecord(TObject* value) {
    std::memset(value, 0, sizeof(TObject));
    value->type = ZT_NIL;
}

}  // namespace

void RunListener(ZContext* ctx, ListenerKind kind, const TObject* sessionArg, const TObject* sqlArg, TObject* hook) {
    if (t_listenerRunning || ctx == nullptr || ctx->call_function == nullptr) return;
    const std::optional<std::string> name = CallableListener(kind);
    if (!name) return;
    // Copies, so that whatever the callee does to its arguments stays its own.
    TObject args[3];
    const TObject* sources[3] = {sessionArg, sqlArg, hook};
    for (int i = 0; i < 3; ++i) {
        NilRecord(&args[i]);
        Zorn_CopyObject(ctx, &args[i], sources[i]);
    }
    TObject returned;
    NilRecord(&returned);
    int ok = 0;
    {
        ListenerRunning running;
        ok = ctx->call_function(name->c_str(), ctx, args, 3, &returned);
    }
    if (ok != 0 && hook != nullptr) Zorn_CopyObject(ctx, hook, &returned);
    Zorn_FreeObjectContent(&returned);
    for (TObject& a : args) Zorn_FreeObjectContent(&a);
}

int32_t dbi_listen(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    Args args(argv, count);
    if (count < 2 || !args.is_string(0)) return 0;
    const std::optional<ListenerKind> kind = KindOf(host_text(args.at(0)));
    if (!kind) return 0;
    Listener listener;
    if (args.is_string(1))
        listener = host_text(args.at(1));
    else if (args.at(1)->type == ZT_FUNCTION)
        listener = std::make_unique<StoredValue>(ctx, args.at(1));
    else
        return 1;
    std::optional<Listener> old = Replace(*kind, std::move(listener));
    if (!old) return 1;
    if (const auto* name = std::get_if<std::string>(&*old))
        Zorn_SetStringEx(ctx, result, name->data(), static_cast<int32_t>(name->size()));
    else
        Zorn_CopyObject(ctx, result, std::get<std::unique_ptr<StoredValue>>(*old)->value);
    return 1;  // the old listener's own copy goes with `old`
}

int32_t dbi_listen_remove(ZContext*, TObject*, int32_t, TObject*) { return 1; }

int32_t dbi_listen_check(ZContext*, TObject*, int32_t, TObject*) { return 1; }

}  // namespace dbi
