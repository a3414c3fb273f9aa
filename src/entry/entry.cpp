// The plug-in's only exported symbol.  Loading the library constructs the
// process-wide objects; PKG_Init registers the functions and the session
// handle type and loads the configuration.  There is no shutdown entry.
#include <mutex>

#include <zorn.h>

#include "connector/gate/start_up.h"
#include "connector/statement/native_run.h"
#include "entry/function_table.h"
#include "session/config.h"
#include "session/session_handle.h"

extern "C" __attribute__((visibility("default"))) int32_t PKG_Init(void* host, ZornRegisterFn reg, void* /*reserved*/,
                                                                   void* user) {
    // Before any function can run a statement.
    dbi::PrepareConnectors();
    dbi::ReadNativeRunsSwitch();
    if (reg != nullptr) reg(host, dbi::FunctionCount(), dbi::FunctionTable(), user);

    ZAnyMan* man = Zorn_NewAnyMan(dbi::kSessionTypeName, &dbi::session_create, &dbi::session_destroy,
                                  &dbi::session_property, nullptr, nullptr);
    Zorn_RegisterAnyMan(dbi::kSessionTypeName, man);

    std::lock_guard<std::mutex> lock(dbi::ConfigMutex());
    dbi::load_config();
    return 1;
}
