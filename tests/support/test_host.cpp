/*
 * Loads each plug-in path once per process under a mutex, runs its PKG_Init and keeps the function
 * table it registers. Each TestHost finds functions by name in that table, copies the arguments
 * into fresh kernel records for a call, and frees them afterwards. Values the host makes are
 * listed in values_, expression records in exprs_ and frames in frames_. release() undoes them in
 * the order pop frames, free values newest first, then drop expressions. ExprTree builds operand
 * and node records for expression arguments, the static readers turn results into text, and
 * HostTest compares kernel statistics before and after each test.
 */
#include "test_host.h"

#include <dlfcn.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace dbi::test {

// One loaded module: loaded once per process and never unloaded.
struct TestHost::Plugin {
    std::string path;
    // Whatever PKG_Init returned; it is kept for initResult() and not judged here.
    int32_t initResult = 0;
    std::vector<std::string> names;
    // Parallel to names: functions[i] was registered as names[i], and duplicate names are kept.
    std::vector<ZornFunction> functions;
    std::string problem;  // what the module did wrong while registering
};

namespace {

// Guards plugins(), so hosts made on different threads load a given path only once.
std::mutex g_plugins_mutex;

std::map<std::string, std::unique_ptr<TestHost::Plugin>>& plugins() {
    static auto* loaded = new std::map<std::string, std::unique_ptr<TestHost::Plugin>>();  // lives until exit, like the modules
    return *loaded;
}

// The register callback given to PKG_Init. It returns 0 only for a negative count, or for a null
// table with entries. Other problems are collected as text, and every TestHost on the module
// reports them.
int RegisterFunctions(void* host, int32_t count, const ZornFuncEntry* table, void* user) {
    auto* plugin = static_cast<TestHost::Plugin*>(user);
    if (host != user) plugin->problem += "register got another host pointer than PKG_Init was given; ";
    // A count of 0 with a null table is accepted as an empty registration.
    if (count < 0 || (count > 0 && table == nullptr)) {
        plugin->problem += "register got an invalid function table; ";
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (table[i].name == nullptr || table[i].fn == nullptr) {
            plugin->problem += "function table entry " + std::to_string(i) + " is incomplete; ";
            // An incomplete entry is skipped but later ones still register, and names and
            // functions grow together, so they stay aligned.
            continue;
        }
        plugin->names.emplace_back(table[i].name);
        plugin->functions.push_back(table[i].fn);
    }
    return 1;
}

std::unique_ptr<TestHost::Plugin> Load(const std::string& path) {
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here instead of at the
    // first call. RTLD_LOCAL keeps the module's symbols out of later lookups.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) throw std::runtime_error("cannot load plug-in " + path + ": " + dlerror());
    auto init = reinterpret_cast<ZornPkgInitFn>(dlsym(module, "PKG_Init"));
    if (init == nullptr) throw std::runtime_error("plug-in " + path + " exports no PKG_Init");
    auto plugin = std::make_unique<TestHost::Plugin>();
    plugin->path = path;
    // host and user are the same record, so register can check both came back.
    plugin->initResult = init(plugin.get(), &RegisterFunctions, nullptr, plugin.get());
    return plugin;
}

}  // namespace

// ----------------------------------------------------------- ExprTree

ExprNode* ExprTree::node(int32_t kind, ExprOperand a, ExprOperand b, int32_t extra) {
    // The node is zeroed first, and nodes_ is a deque, whose push_back never moves older elements,
    // so pointers already handed out stay valid.
    ExprNode n{};
    n.kind = kind;
    n.a = a;
    n.b = b;
    n.extra = extra;
    nodes_.push_back(n);
    return &nodes_.back();
}

ExprOperand ExprTree::of(ExprNode* n) {
    ExprOperand op{};
    op.tag = ZOP_NODE;
    op.u.node = n;
    return op;
}

ExprOperand ExprTree::integer(int32_t v) {
    ExprOperand op{};
    op.tag = ZOP_INT;
    op.u.i = v;
    return op;
}

ExprOperand ExprTree::real(double v) {
    ExprOperand op{};
    op.tag = ZOP_REAL;
    op.u.d = v;
    return op;
}

ExprOperand ExprTree::var(int32_t slot) {
    ExprOperand op{};
    op.tag = ZOP_VAR;
    op.u.slot = slot;
    return op;
}

ExprOperand ExprTree::text(std::string_view s) {
    // texts_ is a deque, so stored strings never move, and each c_str() stays valid as long as the
    // tree.
    texts_.emplace_back(s);
    ExprOperand op{};
    op.tag = ZOP_STRING;
    op.u.str = texts_.back().c_str();
    return op;
}

ExprOperand ExprTree::wtext(std::u16string_view s) {
    wtexts_.emplace_back(s);
    ExprOperand op{};
    op.tag = ZOP_WSTRING;
    // char16_t and uint16_t have the same size, so the buffer is passed as it is, with the
    // u16string's terminating zero after it.
    op.u.wstr = reinterpret_cast<const uint16_t*>(wtexts_.back().c_str());
    return op;
}

// ----------------------------------------------------------- CallResult

TObject* TestHost::CallResult::at(int32_t key) const { return isTable() ? Get(value, key) : nullptr; }

int32_t TestHost::CallResult::status() const {
    // at(0) is null both for a non-table result and for a table without key 0, so either case is
    // reported.
    const TObject* s = at(0);
    if (s == nullptr) {
        ADD_FAILURE() << "the result has no status (key 0): " << Describe(value);
        return INT32_MIN;
    }
    return Zorn_AsInt(s);
}

// Text of a null record is empty, so a missing key 1 reads as an empty message.
std::string TestHost::CallResult::message() const { return Text(payload()); }

// ----------------------------------------------------------- TestHost

std::string TestHost::DefaultPluginPath() {
#ifdef DBI_PLUGIN_PATH
    // The path is a build definition; without it the default path is empty.
    return DBI_PLUGIN_PATH;
#else
    return {};
#endif
}

TestHost::TestHost(const std::string& pluginPath) {
    {
        std::lock_guard<std::mutex> lock(g_plugins_mutex);
        // operator[] inserts a null entry for a new path. If Load throws, the entry stays null and
        // the next TestHost on that path tries the load again.
        auto& loaded = plugins()[pluginPath];
        if (!loaded) loaded = Load(pluginPath);
        plugin_ = loaded.get();
    }
    if (!plugin_->problem.empty()) ADD_FAILURE() << "plug-in " << pluginPath << ": " << plugin_->problem;
    // Dispatch expects to find this TestHost in ctx->embedder.
    ctx_ = Zorn_NewContext(&TestHost::Dispatch, this);
}

TestHost::~TestHost() {
    // Values and frames are released while the context still exists.
    release();
    Zorn_FreeContext(ctx_);
}

int32_t TestHost::initResult() const { return plugin_->initResult; }

const std::vector<std::string>& TestHost::registeredNames() const { return plugin_->names; }

bool TestHost::hasFunction(const std::string& name) const {
    for (const auto& n : plugin_->names)
        if (n == name) return true;
    return false;
}

TestHost::CallResult TestHost::call(const std::string& name, const std::vector<const TObject*>& args) {
    return call(name, args, nil());
}

TestHost::CallResult TestHost::call(const std::string& name, const std::vector<const TObject*>& args,
                                    TObject* result) {
    // The search does not stop at the first match, so with duplicate names the last registration
    // wins.
    ZornFunction fn = nullptr;
    for (std::size_t i = 0; i < plugin_->names.size(); ++i)
        if (plugin_->names[i] == name) fn = plugin_->functions[i];
    if (fn == nullptr) throw std::invalid_argument("the plug-in registered no function " + name);

    // The host's own argument records: copies, released after the call.
    const auto count = static_cast<int32_t>(args.size());
    // At least one record is allocated even with no arguments; the free below uses the same count.
    TObject* argv = Zorn_NewObjects(count > 0 ? count : 1);
    for (int32_t i = 0; i < count; ++i) Zorn_CopyObject(ctx_, &argv[i], args[static_cast<std::size_t>(i)]);
    CallResult out;
    out.value = result;
    try {
        // If the function throws, rc stays 0, and the arguments are still freed below.
        out.rc = fn(ctx_, argv, count, result);
    } catch (const std::exception& e) {
        ADD_FAILURE() << name << " let an exception escape into the host: " << e.what();
    } catch (...) {
        ADD_FAILURE() << name << " let an exception escape into the host";
    }
    Zorn_FreeObjs(argv, count > 0 ? count : 1);
    return out;
}

TObject* TestHost::track(TObject* v) {
    // Throwing here keeps null records out of values_, so release() never frees null.
    if (v == nullptr) throw std::runtime_error("the kernel returned no value record");
    values_.push_back(v);
    return v;
}

// Every host value starts as a fresh tracked record, which the setters then fill in place.
TObject* TestHost::nil() { return track(Zorn_NewObject()); }

TObject* TestHost::integer(int32_t v) {
    TObject* o = nil();
    Zorn_SetInt(ctx_, o, v);
    return o;
}

TObject* TestHost::int64(int64_t v) {
    TObject* o = nil();
    Zorn_SetInt64(ctx_, o, v);
    return o;
}

TObject* TestHost::real(double v) {
    TObject* o = nil();
    Zorn_SetReal(ctx_, o, v);
    return o;
}

TObject* TestHost::str(std::string_view s) {
    TObject* o = nil();
    Zorn_SetStringEx(ctx_, o, s.data(), static_cast<int32_t>(s.size()));
    return o;
}

TObject* TestHost::strobj(std::string_view s) {
    // The kernel makes string objects for table keys: borrow one from a scratch table.
    TObject* scratch = Zorn_NewHash(ctx_, 1);
    TObject key{};
    key.type = ZT_STRING;
    key.v.s = const_cast<char*>(s.data());
    key.len = static_cast<int32_t>(s.size() + 1);
    TObject* slot = Zorn_HashSet(ctx_, scratch->v.t, &key);
    // Zorn_HashSet returns the entry's value slot. Stepping back by the value's offset in ZEntry
    // reaches the entry, whose key is the string object the kernel made.
    const auto* entry = reinterpret_cast<const ZEntry*>(reinterpret_cast<const char*>(slot) - offsetof(ZEntry, value));
    TObject* o = nil();
    // The key is copied out before the scratch table is freed, and the key with it.
    Zorn_CopyObject(ctx_, o, &entry->key);
    Zorn_FreeObj(scratch);
    return o;
}

TObject* TestHost::wstr(std::u16string_view s) {
    TObject* o = nil();
    Zorn_SetWStringEx(ctx_, o, reinterpret_cast<const uint16_t*>(s.data()), static_cast<int32_t>(s.size()));
    return o;
}

TObject* TestHost::bytes(std::string_view s) {
    TObject* o = nil();
    Zorn_SetBin(ctx_, o, s.data(), static_cast<int32_t>(s.size()));
    return o;
}

void TestHost::fill(TObject* slot, const Item& item) {
    switch (item.kind) {
    case Item::Kind::nil: Zorn_SetNil(ctx_, slot); break;
    // An i32 item keeps its value in the 64-bit i field; the cast narrows it back.
    case Item::Kind::i32: Zorn_SetInt(ctx_, slot, static_cast<int32_t>(item.i)); break;
    case Item::Kind::i64: Zorn_SetInt64(ctx_, slot, item.i); break;
    case Item::Kind::real: Zorn_SetReal(ctx_, slot, item.d); break;
    case Item::Kind::text:
        Zorn_SetStringEx(ctx_, slot, item.text.data(), static_cast<int32_t>(item.text.size()));
        break;
    case Item::Kind::wide:
        Zorn_SetWStringEx(ctx_, slot, reinterpret_cast<const uint16_t*>(item.wide.data()),
                          static_cast<int32_t>(item.wide.size()));
        break;
    case Item::Kind::value: Zorn_CopyObject(ctx_, slot, item.value); break;
    }
}

TObject* TestHost::table(std::initializer_list<std::pair<Key, Item>> entries) {
    TObject* t = track(Zorn_NewHash(ctx_, static_cast<int32_t>(entries.size())));
    for (const auto& [key, item] : entries) {
        TObject* slot = key.is_int ? Zorn_HashSetInt(ctx_, t->v.t, key.i)
                                   : Zorn_HashSetSZString(ctx_, t->v.t, key.text.c_str());
        fill(slot, item);
    }
    return t;
}

TObject* TestHost::array(std::initializer_list<Item> items, int32_t first) {
    TObject* t = track(Zorn_NewHash(ctx_, static_cast<int32_t>(items.size())));
    int32_t key = first;
    // key++ advances after each slot: array({a, b, c}, 1) fills keys 1, 2 and 3.
    for (const Item& item : items) fill(Zorn_HashSetInt(ctx_, t->v.t, key++), item);
    return t;
}

// The base is read now, so an expression made after pushFrame refers to that frame's variables.
TObject* TestHost::expr(const ExprNode* root) { return expr(root, ctx_->frame_base); }

TObject* TestHost::expr(const ExprNode* root, int32_t frameBase) {
    // exprs_ is a deque, so the ZExpr records that earlier expression values point to stay put.
    // The tree is not copied, so it must outlive the value.
    exprs_.push_back(ZExpr{const_cast<ExprNode*>(root), frameBase});
    TObject* o = nil();
    o->type = ZT_EXPR;
    o->v.expr = &exprs_.back();
    return o;
}

TObject* TestHost::copy(const TObject* v) { return track(Zorn_DupObject(ctx_, v)); }

TObject* TestHost::adopt(TObject* record) { return track(record); }

TObject* TestHost::member(TObject* handle, const std::string& name) {
    TObject* out = nil();
    // The out record is tracked even when the member is refused, so release() still frees it.
    return Zorn_AnyGetMember(ctx_, handle, name.c_str(), out) ? out : nullptr;
}

bool TestHost::setMember(TObject* handle, const std::string& name, const TObject* value) {
    // The value is copied into a tracked record first, so the caller keeps ownership of its own
    // value.
    TObject* v = copy(value);
    return Zorn_AnySetMember(ctx_, handle, name.c_str(), v) != 0;
}

int32_t TestHost::pushFrame(int32_t nvars) {
    // The base before the push is recorded, so release() can unwind frames a test left open.
    const int32_t previous = Zorn_PushFrame(ctx_, nvars);
    frames_.push_back(previous);
    return previous;
}

void TestHost::popFrame(int32_t previousBase) {
    // Only the innermost frame may be popped. An out-of-order pop is reported and ignored, which
    // keeps frames_ in step with the kernel.
    if (frames_.empty() || frames_.back() != previousBase) {
        ADD_FAILURE() << "popFrame(" << previousBase << ") does not close the innermost frame";
        return;
    }
    frames_.pop_back();
    Zorn_PopFrame(ctx_, previousBase);
}

// slot counts from the current frame: with base 10, var(2) is stack variable 12.
TObject* TestHost::var(int32_t slot) { return Zorn_StackVar(ctx_, ctx_->frame_base + slot); }

void TestHost::onCall(const std::string& name, Callback callback) { callbacks_[name] = std::move(callback); }

void TestHost::removeCall(const std::string& name) { callbacks_.erase(name); }

int TestHost::Dispatch(const char* name, ZContext* ctx, TObject* args, int32_t count, TObject* result) {
    // One static dispatcher serves all hosts: the TestHost is found through the context, then the
    // callback by name.
    auto* host = static_cast<TestHost*>(ctx->embedder);
    auto found = host->callbacks_.find(name);
    if (found == host->callbacks_.end()) return 0;
    return found->second(args, count, result);
}

void TestHost::release() {
    // Frames are popped innermost first, each back to the base it replaced.
    while (!frames_.empty()) {
        Zorn_PopFrame(ctx_, frames_.back());
        frames_.pop_back();
    }
    for (auto it = values_.rbegin(); it != values_.rend(); ++it) Zorn_FreeObj(*it);
    values_.clear();
    // exprs_ is cleared only after the values that point into it are freed.
    exprs_.clear();
}

// ----------------------------------------------------------- readers

std::string TestHost::Text(const TObject* v) {
    if (v == nullptr) return {};
    const char* s = Zorn_AsString(v);
    // String, string-object and binary values may hold NUL bytes, so they are read by their stored
    // length. Other types go through Zorn_AsString as a C string.
    if (v->type == ZT_STRING || v->type == ZT_STROBJ || v->type == ZT_BINARY)
        return std::string(s, static_cast<std::size_t>(Zorn_StringLen(v)));
    return s;
}

TObject* TestHost::Get(const TObject* table, int32_t key) {
    if (table == nullptr || table->type != ZT_TABLE) return nullptr;
    return Zorn_HashGetInt(table->v.t, key);
}

TObject* TestHost::Get(const TObject* table, std::string_view key) {
    if (table == nullptr || table->type != ZT_TABLE) return nullptr;
    return Zorn_HashGetStringEx(table->v.t, key.data(), static_cast<int32_t>(key.size()));
}

int32_t TestHost::Count(const TObject* table) {
    if (table == nullptr || table->type != ZT_TABLE) return 0;
    int32_t count = 0, lowest = 0, highest = 0;
    // Only the count is used; the bounds are asked for because the call fills all three.
    Zorn_HashGetBounds(table->v.t, &count, &lowest, &highest);
    return count;
}

std::string TestHost::Describe(const TObject* v) {
    if (v == nullptr) return "(none)";
    switch (v->type) {
    case ZT_STRING:
    case ZT_STROBJ:
    case ZT_WSTRING:
        return "\"" + Text(v) + "\"";
    case ZT_BINARY: return "bytes[" + std::to_string(Zorn_StringLen(v)) + "]";
    case ZT_TABLE: {
        std::string out = "{";
        const ZTable* t = v->v.t;
        // String keys in their list order, then the others in creation order.
        std::vector<const ZEntry*> entries(t->order, t->order + t->order_count);
        for (int32_t i = 0; i < t->count; ++i)
            if (t->entries[i]->key.type != ZT_STROBJ && t->entries[i]->key.type != ZT_NIL) entries.push_back(t->entries[i]);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i != 0) out += ", ";
            // Keys go through Text, so a string key shows without quotes: {0: 1, name: "x"}.
            out += Text(&entries[i]->key) + ": " + Describe(&entries[i]->value);
        }
        return out + "}";
    }
    default: return Text(v);
    }
}

// ----------------------------------------------------------- leak check

std::string StatsGrowth(const ZornStats& before, const ZornStats& after) {
    std::string out;
    auto check = [&out](const char* what, int64_t b, int64_t a) {
        // Only growth is reported: tables 2 -> 1 or objects 7 -> 7 adds nothing.
        if (a <= b) return;
        if (!out.empty()) out += ", ";
        out += std::string(what) + " " + std::to_string(b) + " -> " + std::to_string(a) + " (+" +
               std::to_string(a - b) + ")";
    };
    check("heap blocks", before.heap_blocks, after.heap_blocks);
    check("objects", before.objects, after.objects);
    check("tables", before.tables, after.tables);
    check("handles", before.handles, after.handles);
    return out;
}

void HostTest::SetUp() {
    host_ = std::make_unique<TestHost>(pluginPath());
    // The baseline is taken once the TestHost and its context exist, so they and a first module
    // load do not count as growth.
    Zorn_GetStats(&baseline_);
}

void HostTest::TearDown() {
    // If SetUp threw before host_ was set, there is nothing to check.
    if (!host_) return;
    // Values are released before the statistics are read. The host itself is reset only after
    // that, matching the baseline, which was also taken with the context alive.
    host_->release();
    ZornStats now{};
    Zorn_GetStats(&now);
    const std::string growth = StatsGrowth(baseline_, now);
    if (!growth.empty()) ADD_FAILURE() << "host values leaked during the test: " << growth;
    host_.reset();
}

}  // namespace dbi::test
