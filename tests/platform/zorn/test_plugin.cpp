// A small plug-in for the runner's own tests, loaded with --plugin the way
// the real one is: PKG_Init hands over its function table.
#include <zorn.h>

namespace {

int32_t Echo(ZContext* ctx, TObject* args, int32_t count, TObject* result) {
    if (count < 1) return 0;
    Zorn_CopyObject(ctx, result, &args[0]);
    return 1;
}

// A table nobody ever releases: what --check-leaks is there to catch.
int32_t Leak(ZContext* ctx, TObject*, int32_t, TObject*) {
    Zorn_NewHash(ctx, 4);
    return 1;
}

const ZornFuncEntry kFunctions[] = {{"echo", &Echo}, {"leak", &Leak}};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t PKG_Init(void* host, ZornRegisterFn reg, void*, void* user) {
    reg(host, 2, kFunctions, user);
    return 1;
}
