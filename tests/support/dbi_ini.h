// dbi.ini beside the test executable, where the plug-in looks for it.
#pragma once

#include <filesystem>
#include <string>

namespace dbi::test {

class DbiIni {
public:
    static std::filesystem::path Path();
    // Writes the file and gives it a modification time later than any it
    // had before, so the plug-in's next lookup sees it as edited.
    static void Write(const std::string& text);
    static void Remove();
};

}  // namespace dbi::test
