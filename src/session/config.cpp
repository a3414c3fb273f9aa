#include "session/config.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <optional>

#include <boost/algorithm/string/trim.hpp>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <fmt/format.h>

#include "plugin/charset.h"

namespace dbi {
namespace {

namespace fs = std::filesystem;
namespace pt = boost::property_tree;

// iptree compares keys ignoring letter case, so "[DB:Orders] URL=" answers
// "db:orders.url", and the reader's duplicate check ignores case as well.
struct ConfigStore {
    pt::iptree tree;
    std::string path;          // empty until the file was found once
    int64_t modified = 0;      // last-write time of the last good parse, in ns
    std::string odbc_sql_encoding;
};

ConfigStore& Store() {
    static ConfigStore store;
    return store;
}

// Nanoseconds rather than the seconds of a time_t: two edits within one
// second must still both be seen.
std::optional<int64_t> last_write_ns(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The running program, not this library: dbi.ini belongs to the host.
std::optional<fs::path> executable_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return exe.parent_path();
}

void say(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The INI reader knows only whole-line comments; dbi.ini, like most INI
// files, also takes "value   ; comment".  A ';' or '#' after white space
// starts the comment, so a value that needs " ;" cannot be written.
std::string without_inline_comment(const std::string& value) {
    for (std::size_t i = 1; i < value.size(); ++i) {
        const bool blank_before = value[i - 1] == ' ' || value[i - 1] == '\t';
        if (blank_before && (value[i] == ';' || value[i] == '#')) return boost::algorithm::trim_copy(value.substr(0, i));
    }
    return value;
}

void strip_inline_comments(pt::iptree& tree) {
    for (auto& section : tree) {
        for (auto& key : section.second) key.second.data() = without_inline_comment(key.second.data());
        section.second.data() = without_inline_comment(section.second.data());
    }
}

// An encoding the conversion cannot use would leave ODBC SQL text
// unconverted without a word; it is refused like a broken file instead.
std::optional<std::string> unusable_encoding(const std::string& encoding) {
    if (encoding.empty()) return std::nullopt;  // no conversion, like UTF-8
    try {
        convert_between("SELECT 1", "UTF-8", encoding, CharsetPolicy::Skip);
    } catch (const std::exception& e) {
        return fmt::format("default.odbc_sql_encoding: '{}' is not an encoding this system can convert ({}); "
                           "write a name such as GBK, GB18030 or UTF-8",
                           encoding, e.what());
    }
    return std::nullopt;
}

void load_config_file(ConfigStore& store) {
    std::optional<fs::path> dir = executable_dir();
    if (!dir) {
        say("ERROR can't get current path!\n");
        return;
    }
    const fs::path file = *dir / "dbi.ini";
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::exists(status)) return;

    store.path = file.string();
    // Taken before the parse: an edit racing the parse then counts as newer
    // on the next lookup instead of being lost.
    const std::optional<int64_t> modified = last_write_ns(store.path);
    pt::iptree fresh;
    try {
        pt::read_ini(store.path, fresh, std::locale());
    } catch (const pt::ini_parser_error& e) {
        say(fmt::format("parse {} error:{}\n", store.path, e.what()));
        return;
    }
    strip_inline_comments(fresh);
    std::string encoding = fresh.get<std::string>("default.odbc_sql_encoding", "UTF-8");
    if (std::optional<std::string> problem = unusable_encoding(encoding)) {
        say(fmt::format("parse {} error:{}\n", store.path, *problem));
        return;
    }
    store.tree.swap(fresh);
    store.odbc_sql_encoding = std::move(encoding);
    store.modified = modified.value_or(0);
}

void reload_if_newer(ConfigStore& store) {
    if (store.path.empty()) return;
    std::optional<int64_t> modified = last_write_ns(store.path);
    if (modified && *modified > store.modified) load_config();
}

std::string key_of(const std::string& name, const char* key) { return fmt::format("db:{}.{}", name, key); }

// The whole value must be an unsigned decimal number that fits 64 bits; the
// reader has already trimmed the surrounding white space.
std::optional<uint64_t> parse_size(const std::string& text) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, err] = std::from_chars(text.data(), end, value);
    if (text.empty() || err != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::mutex& ConfigMutex() {
    static std::mutex m;
    return m;
}

void load_config() noexcept {
    try {
        load_config_file(Store());
    } catch (const std::exception& e) {
        // Out of memory or a file-system failure: the store keeps what it had.
        say(fmt::format("parse {} error:{}\n", Store().path, e.what()));
    } catch (...) {
    }
}

std::string config_url(const std::string& name) {
    std::lock_guard<std::mutex> lock(ConfigMutex());
    ConfigStore& store = Store();
    reload_if_newer(store);
    return store.tree.get<std::string>(key_of(name, "url"), std::string());
}

std::string config_searched_for(const std::string& name) {
    std::string file;
    {
        std::lock_guard<std::mutex> lock(ConfigMutex());
        file = Store().path;
    }
    if (!file.empty()) return fmt::format("{} has no section [db:{}] with a url", file, name);
    const std::optional<fs::path> dir = executable_dir();
    return fmt::format("no dbi.ini was found beside the host executable ({})",
                       dir ? (*dir / "dbi.ini").string() : std::string("its folder is unknown"));
}

uint64_t config_max_field_size(const std::string& name) {
    std::lock_guard<std::mutex> lock(ConfigMutex());
    auto text = Store().tree.get_optional<std::string>(key_of(name, "maxFieldSize"));
    if (!text) return DEFAULT_MAX_FIELD_SIZE;
    return parse_size(*text).value_or(DEFAULT_MAX_FIELD_SIZE);
}

std::string odbc_sql_encoding() {
    std::lock_guard<std::mutex> lock(ConfigMutex());
    return Store().odbc_sql_encoding;
}

}  // namespace dbi
