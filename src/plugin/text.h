// Text between the encodings the plug-in meets: UTF-8 from the data layer,
// UTF-16 (the host's wide strings) and the host's narrow code page, which is
// GB18030 where the system has it and the ANSI code page otherwise.  Every
// conversion goes through UTF-16, keeps embedded NUL bytes, and never fails
// loudly: what cannot be converted gives an empty string.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <zorn.h>

namespace dbi {

std::u16string utf8_to_wide(std::string_view utf8);
std::string wide_to_utf8(std::u16string_view wide);
// A length of 0 with a non-null pointer means "up to the terminating NUL".
std::u16string local_to_wide(const char* text, std::size_t length);
std::string wide_to_local(const char16_t* text, std::size_t length);
std::string utf8_to_local(std::string_view utf8);
std::string local_to_utf8(std::string_view local);

inline std::u16string local_to_wide(std::string_view text) {
    return text.empty() ? std::u16string() : local_to_wide(text.data(), text.size());
}
inline std::string wide_to_local(std::u16string_view text) {
    return text.empty() ? std::string() : wide_to_local(text.data(), text.size());
}

// Narrow text of a host string value (types 2, 6, 11 and 24); empty for
// anything else.
std::string host_text(const TObject* value);

}  // namespace dbi
