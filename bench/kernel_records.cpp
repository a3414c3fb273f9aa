// Building 100,000 five-field records through the host kernel, against the
// same records built by Lua 5.4, each as a whole process, cold: wall time and
// peak resident memory, medians of alternating runs, with their ratios.
//
// The records have the shape of a fetched row: i (integer), b (64-bit
// integer), d (real), t (text "row N"), ts (a date number), in an outer table
// keyed 0..n-1.  The kernel side gives the size hints the plug-in gives (the
// row count, the column count) and builds through the same calls; both sides
// release everything before they exit (Lua's lua_close, the kernel's release
// of the outer table).
//
//   bench_kernel_records [--rounds N]   (needs lua5.4: scripts/install-bench-deps)
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include <zorn.h>

#include "process_measure.h"

namespace {

constexpr int kRows = 100000;

const char* const kLuaScript =
    "local rows = {}\n"
    "for g = 1, 100000 do\n"
    "  rows[g] = {i = g, b = g * 100003, d = g * 0.25, t = 'row ' .. g, ts = 45292.0 + g / 86400}\n"
    "end\n"
    "assert(#rows == 100000 and rows[100000].t == 'row 100000')\n";

int BuildThroughKernel() {
    static const char* const kKeys[] = {"i", "b", "d", "t", "ts"};
    TObject rows{};
    rows.type = ZT_NIL;
    Zorn_ForceTable(nullptr, &rows, kRows);
    char text[32] = "row ";
    for (int g = 1; g <= kRows; ++g) {
        TObject* rowValue = Zorn_HashSetInt(nullptr, rows.v.t, g - 1);
        Zorn_ForceTable(nullptr, rowValue, 5);
        ZTable* row = rowValue->v.t;
        Zorn_SetInt(nullptr, Zorn_HashSetSZString(nullptr, row, kKeys[0]), g);
        Zorn_SetInt64(nullptr, Zorn_HashSetSZString(nullptr, row, kKeys[1]), static_cast<int64_t>(g) * 100003);
        Zorn_SetReal(nullptr, Zorn_HashSetSZString(nullptr, row, kKeys[2]), g * 0.25);
        char* end = std::to_chars(text + 4, text + sizeof text, g).ptr;
        Zorn_SetStringEx(nullptr, Zorn_HashSetSZString(nullptr, row, kKeys[3]), text, static_cast<int32_t>(end - text));
        Zorn_SetReal(nullptr, Zorn_HashSetSZString(nullptr, row, kKeys[4]), 45292.0 + g / 86400.0);
    }
    const TObject* last = Zorn_HashGetSZString(Zorn_HashGetInt(rows.v.t, kRows - 1)->v.t, "t");
    if (last == nullptr || std::strcmp(Zorn_AsString(last), "row 100000") != 0) return 1;
    Zorn_FreeObjectContent(&rows);
    ZornStats stats{};
    Zorn_GetStats(&stats);
    return stats.tables == 0 && stats.heap_blocks == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--build") return BuildThroughKernel();

    bench::Subject kernel{"kernel (zornkrnl)", {"/proc/self/exe", "--build"}, {}};
    // /proc/self/exe would be the child's own name after exec; name the file.
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) kernel.argv[0] = std::string(self, static_cast<std::size_t>(n));
    bench::Subject lua{"lua5.4", {"lua5.4", "-e", kLuaScript}, {}};

    const int rounds = bench::RoundsFromArgs(argc, argv, 7);
    std::printf("100,000 five-field records, whole processes, cold (%d rounds)\n", rounds);
    bench::Measure({&kernel, &lua}, rounds);
    bench::PrintSubject(kernel);
    bench::PrintSubject(lua);
    bench::PrintRatio(kernel, lua, 1.2, 1.2);
    return 0;
}
