// Handle types and handles: registration, reference counting, the destroy
// callback and member access through the property callback.
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "kernel_fixture.h"

namespace zornkrnl_test {
namespace {

struct Payload {
    int id;
};

struct PropertyCall {
    ZContext* ctx;
    TObject* handle;
    std::string name;
    void* ignored1;
    void* ignored2;
    TObject* value;
    int set;
};

// Callbacks are plain functions, as a plug-in's are; they report here.
std::vector<int> g_destroyed;
// First argument of each DestroyPayload call, kept so the destroy test can check that the kernel
// passes null there.
std::vector<void*> g_destroy_first_args;
std::vector<PropertyCall> g_property_calls;
// Each successful CreatePayload takes the next id. SetUp never resets it, so ids keep growing
// across tests and are distinct within a run.
int g_next_id = 1;
// A test sets this to make CreatePayload return null. SetUp clears it again before the next test.
bool g_create_fails = false;

void* CreatePayload() {
    if (g_create_fails) return nullptr;
    return std::make_unique<Payload>(Payload{g_next_id++}).release();  // DestroyPayload takes it back
}

// The payload goes back into a unique_ptr, so it is deleted when the function returns, after its
// id has been recorded.
void DestroyPayload(void* first, void* payload) {
    g_destroy_first_args.push_back(first);
    std::unique_ptr<Payload> p(static_cast<Payload*>(payload));
    g_destroyed.push_back(p->id);
}

// Records every call. A read of "id" writes the payload's id into value and returns 1. A write of
// "writable" returns 1, and anything else returns 0, which the kernel passes back as the member
// call's result.
int Property(ZContext* ctx, TObject* handle, const char* name, void* i1, void* i2, TObject* value, int set) {
    g_property_calls.push_back({ctx, handle, name, i1, i2, value, set});
    if (std::string(name) == "id" && !set) {
        Zorn_SetInt(ctx, value, static_cast<Payload*>(Zorn_GetDataFromAny(Zorn_GetAny(handle)))->id);
        return 1;
    }
    return std::string(name) == "writable" && set;
}

class HandlesTest : public KernelTest {
protected:
    void SetUp() override {
        // The function-local static makes the registration run once per process. A second
        // registration of the same name returns 0, as ANameIsRegisteredOnce shows, so later SetUps
        // reuse the stored result.
        static const int registered = [] {
            ZAnyMan* man = Zorn_NewAnyMan("testobj", &CreatePayload, &DestroyPayload, &Property, nullptr, nullptr);
            return Zorn_RegisterAnyMan("testobj", man);
        }();
        ASSERT_EQ(registered, 1);
        // Registration happens before the base SetUp takes its stats baseline.
        KernelTest::SetUp();
        // The recorders are globals, so every test starts them empty.
        g_destroyed.clear();
        g_destroy_first_args.clear();
        g_property_calls.clear();
        g_create_fails = false;
    }
};

// A fresh ZAny starts at refs 0. The holders a, the table slot and b each add one, giving 3.
// Dropping a (3 to 2) and overwriting b (2 to 1) leave the slot as the last holder. Freeing the
// table then runs DestroyPayload exactly once with the id read here, and freeing b afterwards
// reaches nothing.
TEST_F(HandlesTest, DestroyRunsOnceWhenTheLastReferenceGoes) {
    ZAny* any = Zorn_NewAny(ctx, "testobj", nullptr, nullptr);
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any->refs, 0);
    EXPECT_EQ(std::string(any->type_name), "testobj");
    EXPECT_EQ(Stats().handles, baseline.handles + 1) << "a handle never stored shows as live";
    const int id = static_cast<Payload*>(Zorn_GetDataFromAny(any))->id;

    TObject* a = Zorn_NewObject();
    Zorn_SetTypeAny(ctx, a, any);
    TObject* table = Zorn_NewHash(ctx, 0);
    Zorn_CopyObject(ctx, Zorn_HashSetInt(ctx, table->v.t, 0), a);
    TObject* b = Zorn_DupObject(ctx, a);
    EXPECT_EQ(any->refs, 3);
    EXPECT_EQ(Zorn_GetAny(b), any);

    Zorn_FreeObj(a);
    Zorn_SetInt(ctx, b, 0);  // overwriting drops the reference
    EXPECT_TRUE(g_destroyed.empty());
    Zorn_FreeObj(table);
    ASSERT_EQ(g_destroyed, std::vector<int>{id});
    EXPECT_EQ(g_destroy_first_args, std::vector<void*>{nullptr});
    EXPECT_EQ(Stats().handles, baseline.handles);
    Zorn_FreeObj(b);
    EXPECT_EQ(g_destroyed.size(), 1u);
}

// Null comes back for an unknown name, a null name, a failing create callback and a manager that
// was made but never registered.
TEST_F(HandlesTest, UnknownTypesAndFailedCreatesGiveNoHandle) {
    EXPECT_EQ(Zorn_NewAny(ctx, "nosuchtype", nullptr, nullptr), nullptr);
    EXPECT_EQ(Zorn_NewAny(ctx, nullptr, nullptr, nullptr), nullptr);
    g_create_fails = true;
    EXPECT_EQ(Zorn_NewAny(ctx, "testobj", nullptr, nullptr), nullptr);
    // A type made but never registered is not reachable by name.
    Zorn_NewAnyMan("unregistered", &CreatePayload, &DestroyPayload, &Property, nullptr, nullptr);
    EXPECT_EQ(Zorn_NewAny(ctx, "unregistered", nullptr, nullptr), nullptr);
}

// The second manager's registration is refused with 0, and new handles still carry the first
// manager.
TEST_F(HandlesTest, ANameIsRegisteredOnce) {
    ZAnyMan* other = Zorn_NewAnyMan("testobj", &CreatePayload, &DestroyPayload, nullptr, nullptr, nullptr);
    EXPECT_EQ(Zorn_RegisterAnyMan("testobj", other), 0);
    TObject* v = Zorn_NewObject();
    Zorn_SetTypeAny(ctx, v, Zorn_NewAny(ctx, "testobj", nullptr, nullptr));
    EXPECT_NE(v->v.any->man, other) << "the first registration stays";
    Zorn_FreeObj(v);
}

// Member names reach Property lower-cased: "ID" arrives as "id" and "Writable" as "writable". The
// two void* arguments arrive null. The callback's return value becomes the get or set result.
TEST_F(HandlesTest, MembersReachThePropertyCallbackWithLowerCasedNames) {
    TObject* h = Zorn_NewObject();
    Zorn_SetTypeAny(ctx, h, Zorn_NewAny(ctx, "testobj", nullptr, nullptr));
    TObject* out = Zorn_NewObject();
    ASSERT_EQ(Zorn_AnyGetMember(ctx, h, "ID", out), 1);
    EXPECT_EQ(out->type, ZT_INT);
    EXPECT_EQ(+out->v.i, static_cast<Payload*>(h->v.any->data)->id);
    ASSERT_EQ(g_property_calls.size(), 1u);
    const PropertyCall& get = g_property_calls[0];
    EXPECT_EQ(get.ctx, ctx);
    EXPECT_EQ(get.handle, h);
    EXPECT_EQ(get.name, "id");
    EXPECT_EQ(get.ignored1, nullptr);
    EXPECT_EQ(get.ignored2, nullptr);
    EXPECT_EQ(get.value, out);
    EXPECT_EQ(get.set, 0);

    TObject* in = Zorn_NewObject();
    Zorn_SetInt(ctx, in, 5);
    EXPECT_EQ(Zorn_AnySetMember(ctx, h, "Writable", in), 1);
    EXPECT_EQ(g_property_calls.back().name, "writable");
    EXPECT_EQ(g_property_calls.back().value, in);
    EXPECT_EQ(g_property_calls.back().set, 1);
    EXPECT_EQ(Zorn_AnySetMember(ctx, h, "id", in), 0) << "refused by the callback";
    // in holds an int, not a handle, so this returns 0 without calling Property; the count of 3
    // below confirms that no fourth call was made.
    EXPECT_EQ(Zorn_AnyGetMember(ctx, in, "id", out), 0) << "not a handle";
    EXPECT_EQ(g_property_calls.size(), 3u);
    Zorn_FreeObj(in);
    Zorn_FreeObj(out);
    Zorn_FreeObj(h);
}

// A fresh object is not a handle and yields no ZAny. Once it holds one, AnyCheck gives 1, it is
// not string-compatible, and its text is the type name followed by a hex address.
TEST_F(HandlesTest, ChecksAndTextForm) {
    TObject* h = Zorn_NewObject();
    EXPECT_EQ(Zorn_AnyCheck(h), 0);
    EXPECT_EQ(Zorn_GetAny(h), nullptr);
    Zorn_SetTypeAny(ctx, h, Zorn_NewAny(ctx, "testobj", nullptr, nullptr));
    EXPECT_EQ(Zorn_AnyCheck(h), 1);
    EXPECT_EQ(Zorn_StringCheckCompatible(h), 0);
    EXPECT_TRUE(std::regex_match(std::string(Zorn_AsString(h)), std::regex("testobj: 0x[0-9a-f]+")));
    Zorn_FreeObj(h);
}

using HandlesDeathTest = HandlesTest;

TEST_F(HandlesDeathTest, DestroyedHandlesAreRefused) {
    // The threadsafe style re-executes the test binary for the death statement instead of running
    // it in a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Reading a handle's data after its last holder is freed must abort, either through the
    // kernel's own message or through the address sanitizer's report.
    EXPECT_DEATH(
        {
            TObject* h = Zorn_NewObject();
            ZAny* any = Zorn_NewAny(ctx, "testobj", nullptr, nullptr);
            Zorn_SetTypeAny(ctx, h, any);
            Zorn_FreeObj(h);
            Zorn_GetDataFromAny(any);
        },
        "handle .* was already destroyed|heap-use-after-free");
}

}  // namespace
}  // namespace zornkrnl_test
