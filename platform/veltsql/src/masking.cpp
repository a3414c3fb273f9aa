// Password masking for URLs, connection strings and the error texts that
// carry them.  A whole URL or connection string is masked where its password
// stands, exactly; in free text, where a value's end is unclear, masking errs
// on the side of hiding too much (up to the end of the line).
#include <cctype>
#include <memory>
#include <optional>
#include <string_view>

#include <Poco/String.h>

#include "internal.h"
#include "veltsql/veltsql.h"

namespace veltsql {
namespace {

constexpr std::string_view kMask = "***";

bool isKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool startsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
    if (text.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[pos + i])) != word[i]) return false;
    return true;
}

// Whether text at pos (a blank) is followed by the next "key=" of a list.
bool nextIsKeyValue(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    const std::size_t keyStart = pos;
    while (pos < text.size() && isKeyChar(text[pos])) ++pos;
    if (pos == keyStart) return false;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    return pos < text.size() && text[pos] == '=';
}

// End of a value that starts at pos: an ODBC {braced} value ("}}" is a
// literal brace), a libpq 'quoted' value (backslash escapes), or a plain
// value up to ';', the end of the line, or a blank before the next key=.
std::size_t valueEnd(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return pos;
    const char open = text[pos];
    if (open == '{') {
        for (std::size_t i = pos + 1; i < text.size(); ++i) {
            if (text[i] != '}') continue;
            if (i + 1 < text.size() && text[i + 1] == '}') {
                ++i;
                continue;
            }
            return i + 1;
        }
        return text.size();
    }
    if (open == '\'' || open == '"') {
        for (std::size_t i = pos + 1; i < text.size(); ++i) {
            if (text[i] == '\\') {
                ++i;
            } else if (text[i] == open) {
                return i + 1;
            }
        }
        return text.size();
    }
    for (std::size_t i = pos; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
        } else if (c == ';' || c == '\n' || c == '\r') {
            return i;
        } else if (isBlank(c) && nextIsKeyValue(text, i)) {
            return i;
        }
    }
    return text.size();
}

// PWD=..., Password=..., password='...' in any letter case.
std::string maskKeyValues(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && isKeyChar(text[i - 1])) continue;
        std::size_t keyLen = 0;
        if (startsWithNoCase(text, i, "password")) {
            keyLen = 8;
        } else if (startsWithNoCase(text, i, "pwd")) {
            keyLen = 3;
        } else {
            continue;
        }
        std::size_t pos = i + keyLen;
        if (pos < text.size() && isKeyChar(text[pos])) continue;
        while (pos < text.size() && isBlank(text[pos])) ++pos;
        if (pos >= text.size() || text[pos] != '=') continue;
        ++pos;
        while (pos < text.size() && isBlank(text[pos])) ++pos;
        const std::size_t end = valueEnd(text, pos);
        if (end == pos) continue;
        out.append(text.substr(copied, pos - copied));
        out.append(kMask);
        copied = end;
        i = end - 1;
    }
    out.append(text.substr(copied));
    return out;
}

// scheme://user:password@host...; the odbc scheme carries a connection
// string instead, which the key=value pass handles.
std::string maskUrlPasswords(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t sep = text.find("://"); sep != std::string_view::npos; sep = text.find("://", sep + 1)) {
        std::size_t schemeStart = sep;
        while (schemeStart > 0 && (std::isalnum(static_cast<unsigned char>(text[schemeStart - 1])) ||
                                   text[schemeStart - 1] == '+' || text[schemeStart - 1] == '.' ||
                                   text[schemeStart - 1] == '-'))
            --schemeStart;
        if (schemeStart == sep || (sep - schemeStart == 4 && startsWithNoCase(text, schemeStart, "odbc"))) continue;
        const std::size_t start = sep + 3;
        std::size_t end = start;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '\'' &&
               text[end] != '"')
            ++end;
        // The last '@' ends the user part; a stray '@' further on only widens the mask.
        const std::size_t at = text.substr(0, end).rfind('@');
        if (at == std::string_view::npos || at < start) continue;
        const std::size_t colon = text.substr(0, at).find(':', start);
        if (colon == std::string_view::npos || colon + 1 == at) continue;
        out.append(text.substr(copied, colon + 1 - copied));
        out.append(kMask);
        copied = at;
        sep = at;
    }
    out.append(text.substr(copied));
    return out;
}

// ODBC attributes split as the driver manager splits them, so a value ends
// exactly where the driver's would: at ';' or after its closing brace.
std::string maskOdbcString(const std::string& text) {
    std::string out;
    for (const detail::OdbcAttribute& a : detail::splitOdbc(text)) {
        const std::string key = Poco::toLower(a.key);
        const std::size_t eq = text.find('=', a.begin);
        if ((key != "pwd" && key != "password") || eq == std::string::npos || eq >= a.end) {
            out.append(text, a.begin, a.end - a.begin);
            continue;
        }
        out.append(text, a.begin, eq + 1 - a.begin);
        out.append(kMask);
        if (a.end > a.begin && text[a.end - 1] == ';') out += ';';
    }
    return out;
}

// Where a text starts with "scheme://", the scheme's length; 0 otherwise.
std::size_t urlSchemeLength(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                               text[i] == '.' || text[i] == '-'))
        ++i;
    return i > 0 && text.compare(i, 3, "://") == 0 ? i : 0;
}

// A text that is one URL: the password runs from the first ':' of the user
// part to the last '@', blanks, quotes and all.  An unencoded '@' or '/'
// after the password only widens the mask.
std::string maskWholeUrl(std::string_view text, std::size_t schemeLength) {
    const std::size_t start = schemeLength + 3;
    const std::size_t at = text.rfind('@');
    if (at == std::string_view::npos || at < start) return std::string(text);
    const std::size_t colon = text.substr(0, at).find(':', start);
    if (colon == std::string_view::npos || colon + 1 == at) return std::string(text);
    std::string out(text.substr(0, colon + 1));
    out.append(kMask);
    out.append(text.substr(at));
    return out;
}

std::string maskMessage(std::string_view text) { return maskKeyValues(maskUrlPasswords(text)); }

void replaceAll(std::string& text, const std::string& clear, const std::string& shown) {
    if (clear.empty() || clear == shown) return;
    for (std::size_t at = text.find(clear); at != std::string::npos; at = text.find(clear, at + shown.size()))
        text.replace(at, clear.size(), shown);
}

std::unique_ptr<Poco::Exception> maskedClone(const Poco::Exception& e, const detail::Target& target) {
    std::unique_ptr<Poco::Exception> copy(e.clone());
    const std::string message = detail::hideSecrets(e.message(), target);
    // Assigning through the base replaces message, code and nested exception
    // and keeps the dynamic type (and an ODBC exception's diagnostics).
    if (const Poco::Exception* nested = e.nested()) {
        const auto maskedNested = maskedClone(*nested, target);
        copy->Poco::Exception::operator=(Poco::Exception(message, *maskedNested, e.code()));
    } else {
        copy->Poco::Exception::operator=(Poco::Exception(message, e.code()));
    }
    return copy;
}

}  // namespace

std::string MaskSecrets(const std::string& urlOrConnectionString) {
    const std::string& text = urlOrConnectionString;
    const std::size_t scheme = urlSchemeLength(text);
    if (scheme == 0 || text.find_first_of("\r\n") != std::string::npos) return maskMessage(text);
    if (scheme == 4 && startsWithNoCase(text, 0, "odbc")) return text.substr(0, 7) + maskOdbcString(text.substr(7));
    return maskWholeUrl(text, scheme);
}

std::string MaskSecretsIn(const std::string& message, const std::string& url) {
    std::optional<detail::Target> target;
    try {
        target = detail::parseTarget(url);
    } catch (const Poco::Exception&) {
    }
    if (!target) {
        std::string out = message;
        replaceAll(out, url, MaskSecrets(url));
        return maskMessage(out);
    }
    return detail::hideSecrets(message, *target);
}

namespace detail {

std::string hideSecrets(const std::string& text, const Target& target) {
    std::string out = text;
    replaceAll(out, target.url, MaskSecrets(target.url));
    replaceAll(out, target.connectionString, target.maskedConnectionString);
    return maskMessage(out);
}

void rethrowMasked(const Poco::Exception& e, const Target& target) {
    const auto copy = maskedClone(e, target);
    copy->rethrow();
    throw Poco::Exception(copy->message(), copy->code());  // rethrow() always throws
}

}  // namespace detail
}  // namespace veltsql
