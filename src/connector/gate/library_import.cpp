/*
 * Re-points one imported function in loaded shared libraries by walking every loaded object with
 * dl_iterate_phdr and keeping those whose file name contains the requested text. For each, it
 * reads the dynamic section's symbol table, string table and its two relocation lists (PLT and
 * ordinary RELA). It then stores the replacement into every jump-slot or global-data slot whose
 * symbol has the requested name. Slots inside the PT_GNU_RELRO range are made writable around the
 * store with mprotect. Request carries the arguments into the callback and sums the slots changed
 * across all matching libraries; on processors other than x86-64 and AArch64 nothing is touched.
 */
#include "connector/gate/library_import.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace dbi {
namespace {

#if defined(__x86_64__)
// Jump slots are filled for calls through the PLT, GLOB_DAT slots for code that takes the
// function's address; only these two relocation types are rewritten.
constexpr uint32_t kJumpSlot = R_X86_64_JUMP_SLOT;
constexpr uint32_t kGlobalData = R_X86_64_GLOB_DAT;
constexpr bool kKnownProcessor = true;
#elif defined(__aarch64__)
constexpr uint32_t kJumpSlot = R_AARCH64_JUMP_SLOT;
constexpr uint32_t kGlobalData = R_AARCH64_GLOB_DAT;
constexpr bool kKnownProcessor = true;
#else
constexpr uint32_t kJumpSlot = 0;
constexpr uint32_t kGlobalData = 0;
constexpr bool kKnownProcessor = false;
#endif

struct Request {
    const char* library;
    const char* symbol;
    void* replacement;
    int changed = 0;
};

// The part of a library that the dynamic linker makes read-only once it has
// relocated it (PT_GNU_RELRO).
struct ReadOnlyRange {
    uintptr_t start = 0;
    uintptr_t end = 0;
    bool holds(const void* p) const {
        const auto a = reinterpret_cast<uintptr_t>(p);
        return a >= start && a < end;
    }
};

struct Dynamic {
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Rela)* plt = nullptr;
    std::size_t pltBytes = 0;
    const ElfW(Rela)* rela = nullptr;
    std::size_t relaBytes = 0;
};

// The dynamic linker may or may not have added the load address to the
// dynamic section's pointers already, depending on the processor.
template <typename T>
const T* Address(ElfW(Addr) base, ElfW(Addr) value) {
    // A value below the load address is taken as an offset: base 0x7f0000000000 and value 0x3000
    // give 0x7f0000003000, while a value already at or above base is used as it is.
    return reinterpret_cast<const T*>(value < base ? base + value : value);
}

Dynamic ReadDynamic(ElfW(Addr) base, const ElfW(Dyn)* dyn) {
    Dynamic d;
    // Tags absent from the section leave their pointer null and size 0, which RewriteIn treats as
    // nothing to rewrite.
    for (; dyn->d_tag != DT_NULL; ++dyn) {
        switch (dyn->d_tag) {
            case DT_SYMTAB: d.symbols = Address<ElfW(Sym)>(base, dyn->d_un.d_ptr); break;
            case DT_STRTAB: d.names = Address<char>(base, dyn->d_un.d_ptr); break;
            case DT_JMPREL: d.plt = Address<ElfW(Rela)>(base, dyn->d_un.d_ptr); break;
            case DT_PLTRELSZ: d.pltBytes = dyn->d_un.d_val; break;
            case DT_RELA: d.rela = Address<ElfW(Rela)>(base, dyn->d_un.d_ptr); break;
            case DT_RELASZ: d.relaBytes = dyn->d_un.d_val; break;
            default: break;
        }
    }
    return d;
}

bool Rewrite(void** slot, void* value, bool readOnly) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(slot) & ~(page - 1);
    // With 4096-byte pages a slot at 0x1ff8 gives start 0x1000 and end 0x2000; a slot crossing a
    // page boundary spans both pages.
    const uintptr_t end = (reinterpret_cast<uintptr_t>(slot + 1) + page - 1) & ~(page - 1);
    void* first = reinterpret_cast<void*>(start);
    // Slots of a library linked with full RELRO are read-only once it is
    // loaded; they are made writable for the one store and closed again.
    // Other slots are writable already (lazy binding writes them).
    if (readOnly && mprotect(first, end - start, PROT_READ | PROT_WRITE) != 0) return false;
    // An atomic release store, so a thread calling through the slot at that moment reads either
    // the old pointer or the new one whole.
    __atomic_store_n(slot, value, __ATOMIC_RELEASE);
    if (readOnly) mprotect(first, end - start, PROT_READ);
    return true;
}

int RewriteIn(ElfW(Addr) base, const Dynamic& d, const ReadOnlyRange& readOnly, const ElfW(Rela)* relocations,
              std::size_t bytes, const Request& request) {
    if (relocations == nullptr || d.symbols == nullptr || d.names == nullptr) return 0;
    int changed = 0;
    // The byte size from the dynamic section is turned into an entry count.
    for (std::size_t i = 0; i < bytes / sizeof(ElfW(Rela)); ++i) {
        const ElfW(Rela)& r = relocations[i];
#if defined(__LP64__)
        const uint32_t type = ELF64_R_TYPE(r.r_info);
        const std::size_t symbol = ELF64_R_SYM(r.r_info);
#else
        const uint32_t type = ELF32_R_TYPE(r.r_info);
        const std::size_t symbol = ELF32_R_SYM(r.r_info);
#endif
        if (type != kJumpSlot && type != kGlobalData) continue;
        // The symbol's name is found by its st_name offset into the string table.
        if (std::strcmp(d.names + d.symbols[symbol].st_name, request.symbol) != 0) continue;
        auto* slot = reinterpret_cast<void**>(base + r.r_offset);
        // A slot counts as changed only when the store went through.
        if (Rewrite(slot, request.replacement, readOnly.holds(slot))) ++changed;
    }
    return changed;
}

int Visit(dl_phdr_info* info, std::size_t, void* data) {
    auto& request = *static_cast<Request*>(data);
    // A substring match on the loaded path; returning 0 keeps the walk going over every other
    // loaded object.
    if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, request.library) == nullptr) return 0;
    const ElfW(Addr) base = info->dlpi_addr;
    ReadOnlyRange readOnly;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        // Rounded as the dynamic linker rounds it: a last partial page stays writable.
        const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        if (p.p_type == PT_GNU_RELRO)
            readOnly = {(base + p.p_vaddr) & ~(page - 1), (base + p.p_vaddr + p.p_memsz) & ~(page - 1)};
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
        const Dynamic d = ReadDynamic(base, reinterpret_cast<const ElfW(Dyn)*>(base + info->dlpi_phdr[i].p_vaddr));
        request.changed += RewriteIn(base, d, readOnly, d.plt, d.pltBytes, request);
        request.changed += RewriteIn(base, d, readOnly, d.rela, d.relaBytes, request);
    }
    // Always 0, so dl_iterate_phdr visits every object and every matching library is re-pointed.
    return 0;
}

}  // namespace

int ReplaceLibraryImport(const char* libraryName, const char* symbol, void* replacement) noexcept {
    if (!kKnownProcessor) return 0;
    Request request{libraryName, symbol, replacement};
    dl_iterate_phdr(&Visit, &request);
    return request.changed;
}

}  // namespace dbi
