// Small text helpers shared by the lexer, the printer and the tree dump.
#pragma once

#include <cstdint>
#include <string>

namespace zorn {

// UTF-8 <-> UTF-16; Utf8ToUtf16 returns false on malformed input.  A lone
// surrogate becomes U+FFFD on the way back.
bool Utf8ToUtf16(const std::string& in, std::u16string& out);
std::string Utf16ToUtf8(const char16_t* s, size_t n);
void AppendUtf8(std::string& out, uint32_t cp);

// Shortest text that reads back as the same double, always with a point or
// an exponent ("2.0", "0.1", "1e+100").
std::string FormatReal(double d);

// A double-quoted literal of bytes: \\ and \" escaped, \n and \t, other
// control bytes and NUL as \xHH, everything else (UTF-8 included) as is.
std::string QuoteBytes(const std::string& s);

// The text with every byte that is not part of well-formed UTF-8 written as
// \xHH (upper-case hex), so that what print writes is always UTF-8: a
// terminal or a pipe never receives a stray byte such as 0xFF.  Well-formed
// text, backslashes included, is left as it is.
std::string EscapeMalformedUtf8(const std::string& s);

}  // namespace zorn
