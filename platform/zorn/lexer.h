// Tokens of a zorn script.  The lexer turns the whole source into a token
// list up front; string literals keep the bytes of the source file (so a
// UTF-8 file gives UTF-8 strings), wide literals are converted to UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorn {

enum class Tok {
    Name, Int, Real, String, WString, BString,
    // keywords
    And, Break, Do, Else, Elseif, End, False, For, Function, If, Local, Nil, Not, Or, Return, Then, True,
    While,
    // punctuation
    Plus, Minus, Star, Slash, DSlash, Percent, Concat, Hash, Eq, Ne, Lt, Le, Gt, Ge, Assign, LParen, RParen,
    LBrace, RBrace, LBracket, RBracket, Comma, Dot, Semicolon, At, Arrow,
    Eof
};

struct Token {
    Tok type = Tok::Eof;
    int line = 0;
    std::string text;      // name, or the bytes of a narrow/byte string literal
    std::u16string wide;   // wide string literal
    int64_t i = 0;         // integer literal
    double d = 0;          // real literal
};

// Text of a token type for messages ("'then'", "name", "end of file").
std::string TokenName(Tok t);

// Throws ScriptError naming file and line on a malformed token.
std::vector<Token> Lex(const std::string& source, const std::string& file);

}  // namespace zorn
