/*
 * Writes the test's dbi.ini beside the running executable and removes it. Each write gets a
 * modification time strictly later than the last write in this process, so a change is seen even
 * when two writes fall in the same second.
 */
#include "dbi_ini.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <fstream>

#include <gtest/gtest.h>

namespace dbi::test {

// The executable's own path comes from /proc/self/exe, a Linux link, so the file lands beside the
// binary even when the test runs from another directory.
std::filesystem::path DbiIni::Path() { return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "dbi.ini"; }

void DbiIni::Write(const std::string& text) {
    // Every file written gets a time one second past the last one.
    static int64_t next_seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const auto path = Path();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        ASSERT_TRUE(out.good()) << "cannot write " << path;
    }
    // If the write assertion returns early, the counter is not advanced. The first successful
    // write is stamped one second after process start.
    ++next_seconds;
    struct timespec times[2] = {{next_seconds, 0}, {next_seconds, 0}};
    // Flags 0 means the path itself is used; times[0] sets the access time and times[1] the
    // modification time.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << "cannot set the time of " << path;
}

void DbiIni::Remove() {
    std::error_code ec;
    // The error_code overload never throws, and a file that is already gone is not an error.
    std::filesystem::remove(Path(), ec);
}

}  // namespace dbi::test
