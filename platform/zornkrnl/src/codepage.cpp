// Code-page conversion over iconv, shaped like the Windows calls a real host
// forwards: UTF-16 inside, a negative source length means "up to and
// including the NUL", a NULL or zero-sized output asks for the size, and an
// output that is too small is a failure.
//
// Environment (read on every call, so tests can flip it):
//   ZORN_ANSI_CODEPAGE     iconv name of the ANSI code page (default WINDOWS-1252)
//   ZORN_DISABLE_GB18030=1 code page 54936 is reported as unavailable
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include <iconv.h>

#include "kernel.h"

namespace zornkrnl {
namespace {

bool gb18030_disabled() {
    const char* v = std::getenv("ZORN_DISABLE_GB18030");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

// Per-thread cache of open converters, keyed by "from>to".
class Converters {
public:
    ~Converters() {
        for (auto& entry : open_)
            if (entry.second != invalid()) iconv_close(entry.second);
    }

    iconv_t get(const std::string& from, const std::string& to) {
        const std::string key = from + ">" + to;
        auto found = open_.find(key);
        iconv_t cd = found != open_.end() ? found->second : open_.emplace(key, iconv_open(to.c_str(), from.c_str())).first->second;
        if (cd != invalid()) iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd;
    }

    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

private:
    std::unordered_map<std::string, iconv_t> open_;
};

thread_local Converters t_converters;

// The iconv charset of a code page, or empty when the code page is unknown.
std::string charset_of(uint32_t codepage) {
    switch (codepage) {
    case ZR_CP_ACP: {
        const char* name = std::getenv("ZORN_ANSI_CODEPAGE");
        return name != nullptr && *name != '\0' ? name : "WINDOWS-1252";
    }
    case ZR_CP_UTF8: return "UTF-8";
    case ZR_CP_GB18030: return gb18030_disabled() ? std::string() : "GB18030";
    default: return "CP" + std::to_string(codepage);
    }
}

iconv_t converter(uint32_t codepage, bool to_wide) {
    const std::string charset = charset_of(codepage);
    if (charset.empty()) return Converters::invalid();
    return to_wide ? t_converters.get(charset, "UTF-16LE") : t_converters.get("UTF-16LE", charset);
}

// Runs iconv over the whole input, appending the output bytes to `out`.
// `on_bad` is called at a sequence that cannot be converted (the input
// position and what is left); it appends a substitute and returns how many
// input bytes to skip.
template <typename OnBad>
bool run(iconv_t cd, const char* in, std::size_t in_len, std::string* out, OnBad on_bad) {
    char buffer[4096];
    std::size_t left = in_len;
    char* src = const_cast<char*>(in);
    while (left != 0) {
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t rc = iconv(cd, &src, &left, &dst, &room);
        const int err = rc == static_cast<std::size_t>(-1) ? errno : 0;
        out->append(buffer, sizeof buffer - room);
        if (err == 0 || err == E2BIG) continue;
        if (err != EILSEQ && err != EINVAL) return false;
        const std::size_t skip = on_bad(src, left);
        src += skip;
        left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

bool is_high(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::u16string to_wide(uint32_t codepage, const char* src, std::size_t len, bool* ok) {
    iconv_t cd = converter(codepage, true);
    *ok = cd != Converters::invalid();
    if (!*ok || len == 0) return {};
    std::string bytes;
    // A byte that starts no valid sequence becomes U+FFFD, as the system does.
    *ok = run(cd, src, len, &bytes, [&](const char*, std::size_t) {
        bytes.append("\xFD\xFF", 2);
        return std::size_t{1};
    });
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::string from_wide(uint32_t codepage, const uint16_t* src, std::size_t units, char substitute, bool* used,
                      bool* ok) {
    std::string out;
    *used = false;
    iconv_t cd = converter(codepage, false);
    *ok = cd != Converters::invalid();
    if (!*ok || units == 0) return out;
    const bool utf8 = codepage == ZR_CP_UTF8;
    *ok = run(cd, reinterpret_cast<const char*>(src), units * 2, &out, [&](const char* at, std::size_t left) {
        uint16_t unit[2] = {0, 0};
        std::memcpy(unit, at, left >= 4 ? 4 : 2);
        const std::size_t width = left >= 4 && is_high(unit[0]) && is_low(unit[1]) ? 4 : 2;
        if (utf8) {  // only a lone surrogate lands here; UTF-8 gets U+FFFD for it
            out.append("\xEF\xBF\xBD");
        } else {
            out.push_back(substitute);
            *used = true;
        }
        return width < left ? width : left;
    });
    return out;
}

}  // namespace

std::string wide_to_host_narrow(const uint16_t* ws, std::size_t units) {
    if (ws == nullptr || units == 0) return {};
    bool used = false, ok = false;
    std::string out = from_wide(ZR_CP_GB18030, ws, units, '?', &used, &ok);
    if (!ok) out = from_wide(ZR_CP_ACP, ws, units, '?', &used, &ok);
    return ok ? out : std::string();
}

}  // namespace zornkrnl

using namespace zornkrnl;

extern "C" {

ZORN_API int Zr_IsValidCodePage(uint32_t codepage) { return converter(codepage, true) != Converters::invalid(); }

ZORN_API int32_t Zr_MultiByteToWide(uint32_t codepage, const char* src, int32_t src_len, uint16_t* dst,
                                    int32_t dst_cap) {
    if (src == nullptr || src_len == 0 || src_len < -1 || dst_cap < 0) return 0;
    const std::size_t len = src_len == -1 ? std::strlen(src) + 1 : static_cast<std::size_t>(src_len);
    bool ok = false;
    const std::u16string out = to_wide(codepage, src, len, &ok);
    if (!ok) return 0;
    const auto n = static_cast<int32_t>(out.size());
    if (dst == nullptr || dst_cap == 0) return n;
    if (n > dst_cap) return 0;
    std::memcpy(dst, out.data(), out.size() * 2);
    return n;
}

ZORN_API int32_t Zr_WideToMultiByte(uint32_t codepage, const uint16_t* src, int32_t src_len, char* dst,
                                    int32_t dst_cap, const char* default_char, int* used_default) {
    if (used_default != nullptr) *used_default = 0;
    if (src == nullptr || src_len == 0 || src_len < -1 || dst_cap < 0) return 0;
    std::size_t units = 0;
    if (src_len == -1) {
        while (src[units] != 0) ++units;
        ++units;
    } else {
        units = static_cast<std::size_t>(src_len);
    }
    const char substitute = default_char != nullptr && *default_char != '\0' ? *default_char : '?';
    bool used = false, ok = false;
    const std::string out = from_wide(codepage, src, units, substitute, &used, &ok);
    if (!ok) return 0;
    if (used_default != nullptr) *used_default = used ? 1 : 0;
    const auto n = static_cast<int32_t>(out.size());
    if (dst == nullptr || dst_cap == 0) return n;
    if (n > dst_cap) return 0;
    std::memcpy(dst, out.data(), out.size());
    return n;
}

}  // extern "C"
