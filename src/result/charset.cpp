/*
 * Converts with Boost.Locale's between; catching std::exception covers both a rejected set name
 * and a failed conversion, so the input always comes back.
 */
#include "result/charset.h"

#include <exception>

#include <boost/locale/encoding.hpp>

namespace dbi {

std::string convert_charset(const std::string& text, const std::string& to, const std::string& from) {
    try {
        return boost::locale::conv::between(text, to, from, boost::locale::conv::skip);
    } catch (const std::exception&) {  // invalid_charset_error, conversion_error
        return text;
    }
}

}  // namespace dbi
