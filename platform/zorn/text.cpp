/*
 * Converts between UTF-8 and UTF-16, formats doubles and quotes bytes for printing and dumps. The
 * UTF-16 decoder reuses the UTF-8 encoder, and SequenceAt's well-formedness test drives
 * EscapeMalformedUtf8.
 */
#include "text.h"

#include <cstdio>
#include <cstdlib>

namespace zorn {

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool Utf8ToUtf16(const std::string& in, std::u16string& out) {
    // Cleared first; on a false return it still holds the units decoded before the bad sequence.
    out.clear();
    for (size_t i = 0; i < in.size();) {
        auto c = static_cast<unsigned char>(in[i]);
        // n is the count of continuation bytes given by the lead byte's high bits; a stray
        // continuation byte or a lead of 0xF8 or above gives -1. The size check rejects a sequence
        // cut off by the end.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0 || i + n >= in.size()) return false;
        // 0x3F >> n keeps the lead's payload bits. Example: C3 A9 has n = 1, so cp = 0xC3 & 0x1F =
        // 3, then (3 << 6) | 0x29 = 0xE9.
        uint32_t cp = n == 0 ? c : (c & (0x3F >> n));
        for (int k = 1; k <= n; ++k) {
            auto cc = static_cast<unsigned char>(in[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += n + 1;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
        // Code points past U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
        // 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return true;
}

std::string Utf16ToUtf8(const char16_t* s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = s[i];
        // A high surrogate followed by a low one is joined and the low unit consumed: 0xD83D
        // 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp < 0xE000)
            cp = 0xFFFD;
        AppendUtf8(out, cp);
    }
    return out;
}

std::string FormatReal(double d) {
    char buf[40];
    // The first precision whose text reads back as d wins: 0.1 stops at 15 digits as "0.1".
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    std::string s = buf;
    // Text with no point, exponent or 'n' gets ".0", so 2 prints "2.0"; the 'n' leaves "inf" and
    // "nan" unchanged.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

std::string QuoteBytes(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

namespace {

// Length of the well-formed UTF-8 sequence at s[i] (overlong forms,
// surrogates and values past U+10FFFF are not), or 0.
size_t SequenceAt(const std::string& s, size_t i) {
    // Bytes past the end read as 0, which fails every continuation test, so a sequence cut off by
    // the end gives 0 without reading out of range.
    const auto byte = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned lead = byte(i);
    if (lead < 0x80) return 1;
    const auto cont = [&](size_t k, unsigned lo, unsigned hi) { return byte(k) >= lo && byte(k) <= hi; };
    if (lead >= 0xC2 && lead <= 0xDF) return cont(i + 1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // The narrowed second-byte ranges reject overlong forms after 0xE0 and 0xF0, surrogates
        // after 0xED and values past U+10FFFF after 0xF4; 0xC0 and 0xC1 are excluded above for the
        // same overlong reason.
        const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned hi = lead == 0xED ? 0x9F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned lo = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned hi = lead == 0xF4 ? 0x8F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) && cont(i + 3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

}  // namespace

std::string EscapeMalformedUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t n = SequenceAt(s, i);
        // Only the first byte is escaped before trying again, so a truncated E2 82 at the end
        // becomes \xE2 then \x82, since 0x82 cannot start a sequence.
        if (n == 0) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(s[i]));
            out += buf;
            ++i;
            continue;
        }
        out.append(s, i, n);
        i += n;
    }
    return out;
}

}  // namespace zorn
