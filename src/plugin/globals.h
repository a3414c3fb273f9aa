// Process-wide objects shared by several subsystems.  They exist, empty,
// before the host calls PKG_Init and die with the library.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace dbi {

// Guards the session, wait and statement registries and the naming of their
// entries.  Held for one insert, lookup or erase only.
std::mutex& RegistryMutex();

// Numbers the "result${}", "stmt${}" and "copy${}" names.
std::atomic<int32_t>& NameCounter();

// Name formed from a pattern with one "{}" and the next NameCounter value.
std::string next_name(const char* pattern);

}  // namespace dbi
