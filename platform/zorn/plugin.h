// Loads a plug-in library the way the host does: dlopen, then PKG_Init with
// the register callback, which hands over the plug-in's function table.
//
// The library is never unloaded: the plug-in may still run threads of its
// own when the script ends, and the process exit takes it down.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <zorn.h>

namespace zorn {

class Plugin {
public:
    // Throws std::runtime_error when the library or PKG_Init cannot be found.
    explicit Plugin(const std::string& path);

    const std::vector<std::pair<std::string, ZornFunction>>& functions() const { return functions_; }

    // dbi_legacy_plugin.so in the directory of the running executable.
    static std::string DefaultPath();

private:
    static int Register(void* host, int32_t count, const ZornFuncEntry* table, void* user);

    std::vector<std::pair<std::string, ZornFunction>> functions_;
};

}  // namespace zorn
