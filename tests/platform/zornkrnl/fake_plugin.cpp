// A minimal plug-in for checking the test host: two functions and one
// handle type, written against zorn.h only, as a real plug-in would be.
//
//   fake_echo(value [, callback name])
//       result {0: 0, 1: value, 2: argument count [, 3: callback rc, 4: callback result]}
//       A kind-13 value whose root's first operand is a variable reads that
//       variable (slot + expression frame base - context frame base) and
//       writes "seen" into it.  No arguments: returns 0, result untouched.
//   fake_handle(name)
//       result {0: 0, 1: a "fakeobj" handle}
//   fakeobj members: name (read/write), live (read: payloads alive).
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include <zorn.h>

namespace {

struct FakeObj {
    std::string name;
};

std::atomic<int> g_live{0};

void* fake_create() {
    ++g_live;
    return std::make_unique<FakeObj>().release();
}

void fake_destroy(void*, void* payload) {
    std::unique_ptr<FakeObj> owner(static_cast<FakeObj*>(payload));
    --g_live;
}

int fake_property(ZContext* ctx, TObject* handle, const char* name, void*, void*, TObject* value, int set) {
    auto* obj = static_cast<FakeObj*>(Zorn_GetDataFromAny(Zorn_GetAny(handle)));
    if (obj == nullptr) return 0;
    if (std::strcmp(name, "name") == 0) {
        if (set) {
            if (!Zorn_StringCheck(value)) return 0;
            obj->name.assign(Zorn_AsString(value), static_cast<std::size_t>(Zorn_StringLen(value)));
        } else {
            Zorn_SetStringEx(ctx, value, obj->name.data(), static_cast<int32_t>(obj->name.size()));
        }
        return 1;
    }
    if (std::strcmp(name, "live") == 0 && !set) {
        Zorn_SetInt(ctx, value, g_live.load());
        return 1;
    }
    return 0;
}

TObject* variable_of(ZContext* ctx, const TObject* v) {
    if (v->type != ZT_EXPR || v->v.expr == nullptr || v->v.expr->root == nullptr) return nullptr;
    const ExprNode* root = v->v.expr->root;
    if (root->a.tag != ZOP_VAR) return nullptr;
    return ctx->get_var(ctx, root->a.u.slot + v->v.expr->frame_base - ctx->frame_base);
}

int32_t fake_echo(ZContext* ctx, TObject* args, int32_t count, TObject* result) {
    if (count < 1) return 0;
    Zorn_ForceTable(ctx, result, 4);
    ZTable* t = result->v.t;
    Zorn_SetInt(ctx, Zorn_HashSetInt(ctx, t, 0), 0);
    if (TObject* var = variable_of(ctx, &args[0])) {
        Zorn_CopyObject(ctx, Zorn_HashSetInt(ctx, t, 1), var);
        Zorn_SetString(ctx, var, "seen");
    } else {
        Zorn_CopyObject(ctx, Zorn_HashSetInt(ctx, t, 1), &args[0]);
    }
    Zorn_SetInt(ctx, Zorn_HashSetInt(ctx, t, 2), count);
    if (count >= 2 && Zorn_StringCheck(&args[1])) {
        TObject answer{};
        answer.type = ZT_NIL;
        answer.temp = 1;
        const int rc = ctx->call_function(Zorn_AsString(&args[1]), ctx, &args[0], 1, &answer);
        Zorn_SetInt(ctx, Zorn_HashSetInt(ctx, t, 3), rc);
        Zorn_CopyObject(ctx, Zorn_HashSetInt(ctx, t, 4), &answer);
        Zorn_FreeObjectContent(&answer);
    }
    return 1;
}

int32_t fake_handle(ZContext* ctx, TObject* args, int32_t count, TObject* result) {
    if (count < 1 || !Zorn_StringCheck(&args[0])) return 0;
    ZAny* any = Zorn_NewAny(ctx, "fakeobj", nullptr, nullptr);
    if (any == nullptr) return 0;
    static_cast<FakeObj*>(Zorn_GetDataFromAny(any))->name = Zorn_AsString(&args[0]);
    Zorn_ForceTable(ctx, result, 4);
    Zorn_SetInt(ctx, Zorn_HashSetInt(ctx, result->v.t, 0), 0);
    Zorn_SetTypeAny(ctx, Zorn_HashSetInt(ctx, result->v.t, 1), any);
    return 1;
}

const ZornFuncEntry kFunctions[] = {
    {"fake_echo", &fake_echo},
    {"fake_handle", &fake_handle},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t PKG_Init(void* host, ZornRegisterFn reg, void*, void* user) {
    reg(host, 2, kFunctions, user);
    ZAnyMan* man = Zorn_NewAnyMan("fakeobj", &fake_create, &fake_destroy, &fake_property, nullptr, nullptr);
    Zorn_RegisterAnyMan("fakeobj", man);
    return 1;
}
