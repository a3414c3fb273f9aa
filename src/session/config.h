// dbi.ini beside the host executable: short database names for URLs, their
// field sizes, and the encoding of SQL text for ODBC sessions.  Loaded in
// PKG_Init and reloaded by lookups when the file's modification time grows.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace dbi {

inline constexpr uint64_t DEFAULT_MAX_FIELD_SIZE = 104857600;  // 0x6400000 bytes

std::mutex& ConfigMutex();

// (Re)fills the store; the caller holds ConfigMutex.  Never throws: problems
// are printed on standard output.
void load_config() noexcept;

// The URL configured for a database name, or empty; runs the reload check.
std::string config_url(const std::string& name);
// Where a database name was looked up and not found, for messages:
// "<path> has no section [db:<name>] with a url", or that no dbi.ini was
// found beside the host executable, and where it was looked for.
std::string config_searched_for(const std::string& name);
// The configured maxFieldSize for a database name, or DEFAULT_MAX_FIELD_SIZE.
uint64_t config_max_field_size(const std::string& name);
// The encoding ODBC SQL text arrives in ("UTF-8" when not configured).
std::string odbc_sql_encoding();

}  // namespace dbi
