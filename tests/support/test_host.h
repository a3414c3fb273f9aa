// The test host: loads the plug-in the way the Zorn runtime does and lets a
// test call its functions with host values.
//
// The plug-in module is dlopen'ed once per process (RTLD_NOW | RTLD_LOCAL)
// and stays loaded, like in a real host; PKG_Init runs once, right after the
// load, and the function table it registers is kept in registration order.
// Each TestHost has its own host context (so it must be used on the thread
// that made it), answers the plug-in's call-function requests with callbacks
// registered by name, and keeps its variables in kernel frames.
//
// Every value a TestHost hands out (arguments, results, members, tables) is a
// heap record it owns and releases in release() or its destructor.  HostTest
// turns that into a leak check: after release(), the kernel's statistics must
// be back where they were when the test started.
//
// TObject is a packed record: compare its fields by value in assertions
// (EXPECT_EQ(+v->len, 4)), since gtest binds references and a reference to a
// misaligned field is undefined (UBSan stops the test).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zorn.h>

namespace dbi::test {

// An element for TestHost::table / TestHost::array.
struct Item {
    enum class Kind { nil, i32, i64, real, text, wide, value };
    Item(std::nullptr_t) : kind(Kind::nil) {}
    Item(int32_t v) : kind(Kind::i32), i(v) {}
    Item(int64_t v) : kind(Kind::i64), i(v) {}
    Item(double v) : kind(Kind::real), d(v) {}
    Item(const char* v) : kind(Kind::text), text(v) {}
    Item(std::string v) : kind(Kind::text), text(std::move(v)) {}
    Item(std::u16string v) : kind(Kind::wide), wide(std::move(v)) {}
    Item(const TObject* v) : kind(Kind::value), value(v) {}  // copied: tables and handles are shared
    Kind kind;
    int64_t i = 0;
    double d = 0;
    std::string text;
    std::u16string wide;
    const TObject* value = nullptr;
};

// A table key: an integer or a string.
struct Key {
    Key(int32_t k) : is_int(true), i(k) {}
    Key(const char* k) : text(k) {}
    Key(std::string k) : text(std::move(k)) {}
    bool is_int = false;
    int32_t i = 0;
    std::string text;
};

// Expression trees a test builds for kind-13 arguments; the tree owns its
// nodes and literal texts, so keep it alive as long as the expression value.
class ExprTree {
public:
    ExprNode* node(int32_t kind, ExprOperand a = none(), ExprOperand b = none(), int32_t extra = 0);
    // An identifier node (kind ZN_IDENT) carrying a name.
    ExprNode* ident(std::string_view name) { return node(ZN_IDENT, text(name)); }

    static ExprOperand none() { return of(nullptr); }
    static ExprOperand of(ExprNode* n);
    static ExprOperand integer(int32_t v);
    static ExprOperand real(double v);
    static ExprOperand var(int32_t slot);
    ExprOperand text(std::string_view s);
    // Tag 10; put wideExtra(s) into the node's extra field.
    ExprOperand wtext(std::u16string_view s);
    static int32_t wideExtra(std::u16string_view s) { return static_cast<int32_t>(s.size() + 1); }

private:
    std::deque<ExprNode> nodes_;
    std::deque<std::string> texts_;
    std::deque<std::u16string> wtexts_;
};

class TestHost {
public:
    // What one call left behind.  `value` is the result record, owned by the host.
    struct CallResult {
        int32_t rc = 0;
        TObject* value = nullptr;

        bool isTable() const { return value != nullptr && value->type == ZT_TABLE; }
        // Key 0 of the result table; a test failure (and INT32_MIN) when there is none.
        int32_t status() const;
        TObject* payload() const { return at(1); }
        TObject* at(int32_t key) const;
        // Text of key 1: the payload or the error message.
        std::string message() const;
    };

    using Callback = std::function<int(TObject* args, int32_t count, TObject* result)>;

    explicit TestHost(const std::string& pluginPath = DefaultPluginPath());
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    static std::string DefaultPluginPath();

    ZContext* context() const { return ctx_; }
    int32_t initResult() const;
    // Function names in the order the plug-in registered them.
    const std::vector<std::string>& registeredNames() const;
    bool hasFunction(const std::string& name) const;

    // Calls a registered function with copies of `args` (as the host passes
    // its own argument records) and a fresh nil result, or the given one.
    CallResult call(const std::string& name, const std::vector<const TObject*>& args = {});
    CallResult call(const std::string& name, const std::vector<const TObject*>& args, TObject* result);

    // Host values, released by release().
    TObject* nil();
    TObject* integer(int32_t v);
    TObject* int64(int64_t v);
    TObject* real(double v);
    TObject* str(std::string_view s);       // type 2, explicit length (NUL bytes survive)
    TObject* strobj(std::string_view s);    // type 6, a string object as tables keep their keys
    TObject* wstr(std::u16string_view s);   // type 24
    TObject* bytes(std::string_view s);     // type 11
    TObject* table(std::initializer_list<std::pair<Key, Item>> entries = {});
    // Integer keys first, first + 1, ...
    TObject* array(std::initializer_list<Item> items, int32_t first = 0);
    // An unevaluated expression over a tree the test owns; the frame base
    // defaults to the current frame's.
    TObject* expr(const ExprNode* root);
    TObject* expr(const ExprNode* root, int32_t frameBase);
    TObject* copy(const TObject* v);
    // Takes over a record made by Zorn_NewObject / Zorn_NewHash / Zorn_DupObject.
    TObject* adopt(TObject* record);

    // Handle members through the type's property callback.
    TObject* member(TObject* handle, const std::string& name);  // nullptr when refused
    bool setMember(TObject* handle, const std::string& name, const TObject* value);

    // Frames: pushFrame returns the previous base, for popFrame.
    int32_t pushFrame(int32_t nvars);
    void popFrame(int32_t previousBase);
    int32_t frameBase() const { return ctx_->frame_base; }
    TObject* var(int32_t slot);  // a variable of the current frame

    // Answers ctx->call_function(name, ...); unknown names return 0.
    void onCall(const std::string& name, Callback callback);
    void removeCall(const std::string& name);

    // Releases every value made through this host and pops its frames.
    void release();

    // Readers.
    static std::string Text(const TObject* v);
    static TObject* Get(const TObject* table, int32_t key);
    static TObject* Get(const TObject* table, std::string_view key);
    static int32_t Count(const TObject* table);
    // A readable rendering for failure messages: 5, "abc", {0: 1, name: "x"}.
    static std::string Describe(const TObject* v);

    struct Plugin;  // a loaded module; opaque

private:
    static int Dispatch(const char* name, ZContext* ctx, TObject* args, int32_t count, TObject* result);
    TObject* track(TObject* v);
    void fill(TObject* slot, const Item& item);

    Plugin* plugin_;
    ZContext* ctx_;
    std::vector<TObject*> values_;
    std::deque<ZExpr> exprs_;
    std::vector<int32_t> frames_;
    std::map<std::string, Callback> callbacks_;
};

// "heap blocks 3 -> 5 (+2), tables 1 -> 2 (+1)"; empty when nothing grew.
std::string StatsGrowth(const ZornStats& before, const ZornStats& after);

// Fixture: a TestHost on the plug-in, and a leak check at the end of every test.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Override to run the fixture on another module.
    virtual std::string pluginPath() const { return TestHost::DefaultPluginPath(); }
    TestHost& host() { return *host_; }

    std::unique_ptr<TestHost> host_;
    ZornStats baseline_{};
};

}  // namespace dbi::test
