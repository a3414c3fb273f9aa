// A SQLite value with its storage class, as a statement of
// connector/sqlite/statement.h delivers the columns the connector reads as
// text: one tag byte, then the content.
//   'i' the 8 bytes of a 64-bit integer      'r' the 8 bytes of a double
//   't' the bytes of a text                  'b' the bytes of a BLOB
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace dbi::sqlite_value {

constexpr char kInteger = 'i';
constexpr char kReal = 'r';
constexpr char kText = 't';
constexpr char kBlob = 'b';

template <class Number>
std::string tagged_number(char tag, Number n) {
    std::string out(1 + sizeof n, tag);
    std::memcpy(&out[1], &n, sizeof n);
    return out;
}

inline std::string tagged_bytes(char tag, const void* data, std::size_t size) {
    std::string out;
    out.reserve(size + 1);
    out.push_back(tag);
    // SQLite gives a null pointer for an empty BLOB.
    if (size != 0) out.append(static_cast<const char*>(data), size);
    return out;
}

// The tag of a tagged value; 0 for anything else.
inline char tag_of(const std::string& value) {
    if (value.empty()) return 0;
    const char tag = value[0];
    const bool number = tag == kInteger || tag == kReal;
    if (number) return value.size() == 9 ? tag : 0;
    return tag == kText || tag == kBlob ? tag : 0;
}

template <class Number>
Number number_of(const std::string& value) {
    Number n{};
    std::memcpy(&n, value.data() + 1, sizeof n);
    return n;
}

inline std::string_view bytes_of(const std::string& value) {
    return std::string_view(value).substr(1);
}

}  // namespace dbi::sqlite_value
