/*
 * Loads a shared library and gathers its functions: the constructor resolves PKG_Init and calls it
 * with this object as host and Register as the callback. When the plug-in calls Register with that
 * host pointer, Register appends the entries it is given to functions_.
 */
#include "plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>

namespace zorn {

Plugin::Plugin(const std::string& path) {
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) throw std::runtime_error("cannot load plug-in " + path + ": " + dlerror());
    auto init = reinterpret_cast<ZornPkgInitFn>(dlsym(lib, "PKG_Init"));
    if (init == nullptr) throw std::runtime_error("plug-in " + path + " has no PKG_Init");
    init(this, &Plugin::Register, nullptr, nullptr);
}

int Plugin::Register(void* host, int32_t count, const ZornFuncEntry* table, void*) {
    auto* self = static_cast<Plugin*>(host);
    for (int32_t k = 0; k < count; ++k)
        if (table[k].name != nullptr && table[k].fn != nullptr) self->functions_.emplace_back(table[k].name, table[k].fn);
    return 1;
}

std::string Plugin::DefaultPath() {
    char buf[PATH_MAX];
    // readlink does not NUL-terminate, so the returned length builds the string; if it fails, the
    // path is empty and the directory falls back to ".".
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/dbi_legacy_plugin.so";
}

}  // namespace zorn
