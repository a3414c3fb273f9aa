// The one error type of the runner: its text already names the script file
// and line ("script.zs:12: message").
#pragma once

#include <stdexcept>
#include <string>

namespace zorn {

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void Fail(const std::string& file, int line, const std::string& message) {
    throw ScriptError(file + ":" + std::to_string(line) + ": " + message);
}

}  // namespace zorn
