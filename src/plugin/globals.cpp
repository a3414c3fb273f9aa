/*
 * Function-local statics hold the single registry mutex and name counter; next_name formats each
 * counter value it takes into a pattern.
 */
#include "plugin/globals.h"

#include <fmt/format.h>

namespace dbi {

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

std::atomic<int32_t>& NameCounter() {
    static std::atomic<int32_t> counter{1};
    return counter;
}

std::string next_name(const char* pattern) {
    return fmt::format(fmt::runtime(pattern), NameCounter().fetch_add(1));
}

}  // namespace dbi
