/*
 * Converts text between UTF-8, UTF-16 and the host's narrow code page through the host's Zr_
 * conversion calls, always by way of UTF-16. Two private helpers wrap those calls and turn any
 * failure into an empty result. The public functions deal with null and empty input, choose the
 * code page, and fall back to the ANSI page when GB18030 fails or has to substitute. host_text
 * reads narrow text out of a host value by its type, narrowing a wide string the same way.
 */
#include "plugin/text.h"

#include <cstring>
#include <vector>

namespace dbi {
namespace {

// One code page to UTF-16 through the host's conversion; empty on failure.
std::u16string to_wide(uint32_t codepage, const char* text, std::size_t length) {
    if (!Zr_IsValidCodePage(codepage)) return {};
    std::u16string out(length, u'\0');  // a narrow byte never yields more than one unit
    int32_t n = Zr_MultiByteToWide(codepage, text, static_cast<int32_t>(length),
                                   reinterpret_cast<uint16_t*>(out.data()), static_cast<int32_t>(out.size()));
    if (n <= 0) return {};
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// UTF-16 to one code page with "?" for what it cannot hold.  UTF-8 holds
// everything, and the system refuses a substitute character for it.
std::string from_wide(uint32_t codepage, const char16_t* text, std::size_t length, std::size_t capacity,
                      bool* substituted) {
    *substituted = false;
    if (!Zr_IsValidCodePage(codepage)) return {};
    std::string out(capacity, '\0');
    int used_default = 0;
    // UTF-8 gets no default character and no flag pointer, so used_default stays 0 and
    // *substituted is always false for it.
    const bool utf8 = codepage == ZR_CP_UTF8;
    int32_t n = Zr_WideToMultiByte(codepage, reinterpret_cast<const uint16_t*>(text), static_cast<int32_t>(length),
                                   out.data(), static_cast<int32_t>(out.size()), utf8 ? nullptr : "?",
                                   utf8 ? nullptr : &used_default);
    if (n <= 0) return {};
    out.resize(static_cast<std::size_t>(n));
    *substituted = used_default != 0;
    return out;
}

std::size_t wide_length(const char16_t* text) {
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

std::u16string utf8_to_wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    return to_wide(ZR_CP_UTF8, utf8.data(), utf8.size());
}

std::string wide_to_utf8(std::u16string_view wide) {
    if (wide.empty()) return {};
    bool substituted = false;
    // UTF-8 needs up to four bytes per UTF-16 unit, plus one spare: three units give a 13-byte
    // buffer.
    return from_wide(ZR_CP_UTF8, wide.data(), wide.size(), 4 * wide.size() + 1, &substituted);
}

std::u16string local_to_wide(const char* text, std::size_t length) {
    if (text == nullptr) return {};
    // The second check catches a text whose first byte is already NUL.
    if (length == 0) length = std::strlen(text);
    if (length == 0) return {};
    std::u16string out = to_wide(ZR_CP_GB18030, text, length);
    if (out.empty()) out = to_wide(ZR_CP_ACP, text, length);
    return out;
}

std::string wide_to_local(const char16_t* text, std::size_t length) {
    if (text == nullptr) return {};
    if (length == 0) length = wide_length(text);
    if (length == 0) return {};
    // Six bytes per unit plus six, for both attempts: two units give an 18-byte buffer.
    const std::size_t capacity = 6 * length + 6;
    bool substituted = false;
    std::string out = from_wide(ZR_CP_GB18030, text, length, capacity, &substituted);
    // ACP is tried when GB18030 gives nothing or had to write "?"; its result is kept even if it
    // substitutes too.
    if (out.empty() || substituted) out = from_wide(ZR_CP_ACP, text, length, capacity, &substituted);
    return out;
}

std::string utf8_to_local(std::string_view utf8) { return wide_to_local(utf8_to_wide(utf8)); }

std::string local_to_utf8(std::string_view local) { return wide_to_utf8(local_to_wide(local)); }

std::string host_text(const TObject* value) {
    if (value == nullptr) return {};
    switch (value->type) {
    case ZT_STRING: {
        const char* s = value->v.s;
        if (s == nullptr) return {};
        // len counts the terminating NUL, so len 6 copies 5 bytes; len 0 reads up to the first
        // NUL.
        if (value->len == 0) return std::string(s);
        return std::string(s, static_cast<std::size_t>(value->len > 0 ? value->len - 1 : 0));
    }
    case ZT_STROBJ: {
        const ZStrObj* so = value->v.so;
        if (so == nullptr || so->len <= 0) return {};
        // A string object's len is its byte count with no terminator, so nothing is subtracted.
        return std::string(so->text, static_cast<std::size_t>(so->len));
    }
    case ZT_BINARY:
        if (value->v.p == nullptr || value->len <= 0) return {};
        return std::string(static_cast<const char*>(value->v.p), static_cast<std::size_t>(value->len));
    case ZT_WSTRING: {
        const auto* ws = reinterpret_cast<const char16_t*>(value->v.ws);
        if (ws == nullptr) return {};
        // As with narrow strings, len includes the terminator (len 4 gives 3 units); a len of 0 or
        // below scans for the NUL.
        std::size_t units = value->len > 0 ? static_cast<std::size_t>(value->len - 1) : wide_length(ws);
        if (units == 0) return {};
        return wide_to_local(ws, units);
    }
    default:
        return {};
    }
}

}  // namespace dbi
