/*
 * Throws a DataException with the first half of an exception's message, keeping its code, when the
 * message is one text repeated around ": ". Otherwise it returns without throwing.
 */
#include "connector/sqlite/error_text.h"

#include <string>

#include <Poco/Data/DataException.h>

namespace dbi {

void RethrowSqliteErrorSaidOnce(const Poco::Exception& error) {
    const std::string& text = error.message();
    if (text.size() < 4 || (text.size() - 2) % 2 != 0) return;
    const std::size_t half = (text.size() - 2) / 2;
    if (text.compare(half, 2, ": ") != 0 || text.compare(0, half, text, half + 2, half) != 0) return;
    throw Poco::Data::DataException(text.substr(0, half), error.code());
}

}  // namespace dbi
