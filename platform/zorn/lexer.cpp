/*
 * Turns a script's source text into a vector of tokens in one pass. Run skips blanks and comments,
 * then dispatches on the next character to the name/keyword, number, string or punctuation reader.
 * Each reader advances the shared position p_ and fills one Token. line_ is bumped wherever a
 * newline is consumed, so every token and every error carries its source line. The list always
 * ends with an Eof token, and malformed input stops lexing through Fail with the file name and
 * current line.
 */
#include "lexer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>

#include "error.h"
#include "text.h"

namespace zorn {
namespace {

// Built once on first use and shared by Next, which maps an identifier to its keyword, and by
// TokenName, which searches it in reverse.
const std::map<std::string, Tok>& Keywords() {
    static const std::map<std::string, Tok> k = {
        {"and", Tok::And},       {"break", Tok::Break}, {"do", Tok::Do},         {"else", Tok::Else},
        {"elseif", Tok::Elseif}, {"end", Tok::End},     {"false", Tok::False},   {"for", Tok::For},
        {"function", Tok::Function}, {"if", Tok::If},   {"local", Tok::Local},   {"nil", Tok::Nil},
        {"not", Tok::Not},       {"or", Tok::Or},       {"return", Tok::Return}, {"then", Tok::Then},
        {"true", Tok::True},     {"while", Tok::While}};
    return k;
}

// Holds references to the source and file name, so it must not outlive them; Lex uses it only as a
// temporary.
class Lexer {
public:
    Lexer(const std::string& src, const std::string& file) : s_(src), file_(file) {}

    // When input is exhausted, a default-constructed token (type Eof) is pushed with the line
    // where input ended.
    std::vector<Token> Run() {
        std::vector<Token> out;
        for (;;) {
            SkipSpace();
            Token t;
            t.line = line_;
            if (p_ >= s_.size()) {
                out.push_back(t);
                return out;
            }
            Next(t);
            out.push_back(std::move(t));
        }
    }

private:
    // Returns '\0' past the end so lookahead never reads out of range; callers treat '\0' as a
    // character that matches nothing.
    char At(size_t k = 0) const { return p_ + k < s_.size() ? s_[p_ + k] : '\0'; }
    [[noreturn]] void Error(const std::string& m) const { Fail(file_, line_, m); }

    void SkipSpace() {
        while (p_ < s_.size()) {
            char c = s_[p_];
            // The newline is tested before isspace so that it also advances line_.
            if (c == '\n') {
                ++line_;
                ++p_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++p_;
            } else if (c == '-' && At(1) == '-') {
                p_ += 2;
                // A '--[[' comment ends at the first ']]', and newlines inside it are counted so
                // later lines stay right; '--[[a\nb]]' adds 1 to line_.
                if (At() == '[' && At(1) == '[') {
                    size_t e = s_.find("]]", p_);
                    if (e == std::string::npos) Error("unfinished long comment");
                    for (size_t k = p_; k < e; ++k) line_ += s_[k] == '\n';
                    p_ = e + 2;
                } else {
                    while (p_ < s_.size() && s_[p_] != '\n') ++p_;
                }
            } else {
                return;
            }
        }
    }

    void Next(Token& t) {
        char c = At();
        // An 'L' or 'B' directly followed by a quote is a literal prefix; otherwise the letter
        // starts a name, as in 'Lx'.
        if ((c == 'L' || c == 'B') && (At(1) == '"' || At(1) == '\'')) {
            // Skips the prefix so StringBody starts on the quote.
            ++p_;
            std::string bytes = StringBody();
            if (c == 'B') {
                t.type = Tok::BString;
                t.text = std::move(bytes);
            } else {
                t.type = Tok::WString;
                // The decoded bytes are converted into t.wide; t.text stays empty for a wide
                // literal.
                if (!Utf8ToUtf16(bytes, t.wide)) Error("wide string literal is not valid UTF-8");
            }
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t b = p_;
            while (std::isalnum(static_cast<unsigned char>(At())) || At() == '_') ++p_;
            t.text = s_.substr(b, p_ - b);
            // The lookup happens after the whole identifier is read, so 'endx' is a Name and not
            // 'end'.
            auto k = Keywords().find(t.text);
            t.type = k == Keywords().end() ? Tok::Name : k->second;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && std::isdigit(static_cast<unsigned char>(At(1))))) {
            // A '.' followed by a digit, as in .5, starts a number; any other '.' goes to Punct.
            Number(t);
        } else if (c == '"' || c == '\'') {
            t.type = Tok::String;
            t.text = StringBody();
        } else {
            Punct(t);
        }
    }

    void Number(Token& t) {
        size_t b = p_;
        bool real = false;
        if (At() == '0' && (At(1) == 'x' || At(1) == 'X')) {
            p_ += 2;
            while (std::isxdigit(static_cast<unsigned char>(At()))) ++p_;
        } else {
            while (std::isdigit(static_cast<unsigned char>(At()))) ++p_;
            // A dot followed by another dot is not a decimal point: '1..2' lexes as Int 1, Concat,
            // Int 2.
            if (At() == '.' && At(1) != '.') {
                real = true;
                ++p_;
                while (std::isdigit(static_cast<unsigned char>(At()))) ++p_;
            }
            if (At() == 'e' || At() == 'E') {
                real = true;
                ++p_;
                if (At() == '+' || At() == '-') ++p_;
                while (std::isdigit(static_cast<unsigned char>(At()))) ++p_;
            }
        }
        // A number running straight into a letter or underscore, as in 12ab or 0x1g, is rejected
        // rather than split into two tokens.
        if (std::isalnum(static_cast<unsigned char>(At())) || At() == '_') Error("malformed number");
        std::string text = s_.substr(b, p_ - b);
        errno = 0;
        char* end = nullptr;
        if (real) {
            t.type = Tok::Real;
            t.d = std::strtod(text.c_str(), &end);
        } else {
            t.type = Tok::Int;
            // Base 0 lets strtoull read the 0x prefix itself, so '0x1F' gives 31.
            unsigned long long v = std::strtoull(text.c_str(), &end, 0);
            // The sign is a separate Minus token, so only values up to INT64_MAX are accepted;
            // 9223372036854775808 fails here even when written after '-'.
            if (errno == ERANGE || v > static_cast<unsigned long long>(INT64_MAX))
                Error("integer literal out of range: " + text);
            t.i = static_cast<int64_t>(v);
        }
        // The conversion must use the whole scanned text; '1e' (an exponent with no digits) leaves
        // end at 'e' and is rejected.
        if (end == nullptr || *end != '\0') Error("malformed number " + text);
    }

    int Hex(char c) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) Error("bad hexadecimal escape");
        // Returns the value of one hex digit; 'B' and 'b' both give 11.
        return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    }

    // Called with p_ on the opening quote; it returns the decoded bytes with p_ just past the
    // closing quote. The other quote character may appear unescaped inside.
    std::string StringBody() {
        char quote = s_[p_++];
        std::string out;
        for (;;) {
            // A raw newline ends the literal with an error; only a backslash-newline continues it.
            if (p_ >= s_.size() || At() == '\n') Error("unfinished string");
            char c = s_[p_++];
            if (c == quote) return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            char e = s_[p_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'v': out += '\v'; break;
                case '0': out += '\0'; break;
                case '\\': case '"': case '\'': out += e; break;
                // Backslash-newline keeps the newline in the string and counts the source line.
                case '\n': out += '\n'; ++line_; break;
                // Takes exactly two hex digits: \x41 gives 4*16+1 = 65.
                case 'x': {
                    int hi = Hex(At());
                    int lo = Hex(At(1));
                    p_ += 2;
                    out += static_cast<char>(hi * 16 + lo);
                    break;
                }
                case 'u': {
                    if (At() != '{') Error("bad \\u escape: \\u{XXXX} expected");
                    uint32_t cp = 0;
                    for (++p_; At() != '}'; ++p_) {
                        cp = cp * 16 + static_cast<uint32_t>(Hex(At()));
                        if (cp > 0x10FFFF) Error("\\u escape out of range");
                    }
                    ++p_;
                    AppendUtf8(out, cp);
                    break;
                }
                default: Error(std::string("invalid escape sequence \\") + e);
            }
        }
    }

    void Punct(Token& t) {
        // Longer operators come before their one-character prefixes ('..' before '.', '==' and
        // '=>' before '=', '//' before '/'), so the first match is the longest. A lone '~' matches
        // nothing.
        static const struct { const char* text; Tok type; } kOps[] = {
            {"..", Tok::Concat}, {"==", Tok::Eq}, {"~=", Tok::Ne}, {"<=", Tok::Le}, {">=", Tok::Ge},
            {"//", Tok::DSlash}, {"=>", Tok::Arrow}, {"+", Tok::Plus}, {"-", Tok::Minus}, {"*", Tok::Star},
            {"/", Tok::Slash}, {"%", Tok::Percent}, {"#", Tok::Hash}, {"<", Tok::Lt}, {">", Tok::Gt},
            {"=", Tok::Assign}, {"(", Tok::LParen}, {")", Tok::RParen}, {"{", Tok::LBrace}, {"}", Tok::RBrace},
            {"[", Tok::LBracket}, {"]", Tok::RBracket}, {",", Tok::Comma}, {".", Tok::Dot},
            {";", Tok::Semicolon}, {"@", Tok::At}};
        for (const auto& op : kOps) {
            // Near the end of input, compare sees fewer characters than the operator has and
            // reports a mismatch.
            if (s_.compare(p_, std::char_traits<char>::length(op.text), op.text) == 0) {
                t.type = op.type;
                p_ += std::char_traits<char>::length(op.text);
                return;
            }
        }
        Error(std::string("unexpected character '") + At() + "'");
    }

    const std::string& s_;
    const std::string& file_;
    size_t p_ = 0;
    int line_ = 1;
};

}  // namespace

// Literal classes get a word and keywords are found by a reverse search of the keyword map. The
// remaining punctuation is indexed in kPunct by its distance from Tok::Plus.
std::string TokenName(Tok t) {
    switch (t) {
        case Tok::Name: return "name";
        case Tok::Int: case Tok::Real: return "number";
        case Tok::String: case Tok::WString: case Tok::BString: return "string";
        case Tok::Eof: return "end of file";
        default: break;
    }
    for (const auto& [text, type] : Keywords())
        if (type == t) return "'" + text + "'";
    static const char* const kPunct[] = {"+", "-", "*", "/", "//", "%", "..", "#", "==", "~=", "<", "<=", ">",
                                         ">=", "=", "(", ")", "{", "}", "[", "]", ",", ".", ";", "@", "=>"};
    // kPunct must follow the enum's order from Plus on: Tok::Concat is 6 past Plus and kPunct[6]
    // is '..'.
    return std::string("'") + kPunct[static_cast<int>(t) - static_cast<int>(Tok::Plus)] + "'";
}

std::vector<Token> Lex(const std::string& source, const std::string& file) { return Lexer(source, file).Run(); }

}  // namespace zorn
