// Conversion between two named character sets (Boost.Locale, skip method:
// what cannot be converted is dropped).  Never fails loudly: a character-set
// name the converter rejects, or a failed conversion, leaves the text as it
// was.
#pragma once

#include <string>

namespace dbi {

std::string convert_charset(const std::string& text, const std::string& to, const std::string& from);

}  // namespace dbi
