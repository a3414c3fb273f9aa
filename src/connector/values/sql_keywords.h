// The keywords a SQL text begins with, read past blanks and comments.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dbi {

// Where the text goes on past blanks, -- comments and /* */ comments from
// `at`; the text's size when nothing else follows.
std::size_t SkipBlanksAndComments(std::string_view sql, std::size_t at);

// The text's first word (its letters), upper-cased; empty when it begins
// with anything else.
std::string FirstKeyword(std::string_view sql);

}  // namespace dbi
