// Conversion between two named character sets with the C library's iconv.
// The names are iconv's (GBK, GB18030, UTF-8, ISO-8859-1, CP1252, ...; letter
// case does not matter).
//
// `convert_between` reports a name iconv does not know with
// `UnknownCharsetError` and, under `CharsetPolicy::Stop`, input it cannot
// convert with `CharsetConversionError`; both are std::runtime_error, and
// their texts are those this plug-in has always shown.
//
// `convert_charset` is what result text and SQL text use: skip policy, and
// it never fails loudly: an unknown name or a failed conversion leaves the
// text as it was.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace dbi {

enum class CharsetPolicy {
    Skip,  // drop input that is invalid or has no equivalent in the target set
    Stop,  // refuse it with CharsetConversionError
};

class UnknownCharsetError : public std::runtime_error {
public:
    UnknownCharsetError(const std::string& to, const std::string& from);
};

class CharsetConversionError : public std::runtime_error {
public:
    CharsetConversionError();
};

std::string convert_between(std::string_view text, const std::string& to, const std::string& from,
                            CharsetPolicy policy);

std::string convert_charset(const std::string& text, const std::string& to, const std::string& from);

}  // namespace dbi
