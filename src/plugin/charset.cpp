#include "plugin/charset.h"

#include <iconv.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <system_error>
#include <vector>

namespace dbi {
namespace {

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

// One conversion descriptor, closed with its owner.
class IconvHandle {
public:
    IconvHandle(const std::string& to, const std::string& from, CharsetPolicy policy)
        : cd_(::iconv_open(policy == CharsetPolicy::Skip ? (to + "//IGNORE").c_str() : to.c_str(), from.c_str())) {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) return;
        if (errno == EINVAL) throw UnknownCharsetError(to, from);
        throw std::system_error(errno, std::generic_category(), "iconv_open");
    }
    ~IconvHandle() { ::iconv_close(cd_); }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Opening a converter costs far more than converting a column name or a
// value with it (glibc loads and searches its conversion modules), and a
// result converts every name and text of every call.  So each thread keeps
// the converters it opened, one per pair of sets and policy, and returns
// them to their initial state before each use.  A descriptor is not
// shared between threads: iconv keeps its shift state in it.
class ConverterCache {
public:
    iconv_t get(const std::string& to, const std::string& from, CharsetPolicy policy) {
        for (Entry& entry : entries_) {
            if (entry.policy == policy && entry.to == to && entry.from == from) {
                ::iconv(entry.handle->get(), nullptr, nullptr, nullptr, nullptr);
                return entry.handle->get();
            }
        }
        // Scripts use a handful of pairs; a thread that somehow meets many
        // more starts over rather than keep them all.
        if (entries_.size() >= kMostPairs) entries_.clear();
        auto handle = std::make_unique<IconvHandle>(to, from, policy);
        entries_.push_back(Entry{to, from, policy, std::move(handle)});
        return entries_.back().handle->get();
    }

private:
    static constexpr std::size_t kMostPairs = 16;
    struct Entry {
        std::string to;
        std::string from;
        CharsetPolicy policy;
        std::unique_ptr<IconvHandle> handle;
    };
    std::vector<Entry> entries_;
};

iconv_t converter(const std::string& to, const std::string& from, CharsetPolicy policy) {
    thread_local ConverterCache cache;
    return cache.get(to, from, policy);
}

// The output string with its write position; grows when iconv runs out of
// room (E2BIG) and is cut to what was written at the end.
class Output {
public:
    explicit Output(std::size_t first_size) : text_(first_size, '\0') {}

    char** cursor() {
        at_ = text_.data() + used_;
        return &at_;
    }
    std::size_t* room() {
        left_ = text_.size() - used_;
        return &left_;
    }
    // Call after every iconv call that was given cursor() and room().
    void advance() { used_ = static_cast<std::size_t>(at_ - text_.data()); }
    void grow() { text_.resize(text_.size() * 2 + 16); }
    // Less room than the longest character iconv may write (MB_LEN_MAX).
    bool nearly_full() const { return text_.size() - used_ < 16; }

    std::string take() && {
        text_.resize(used_);
        return std::move(text_);
    }

private:
    std::string text_;
    std::size_t used_ = 0;
    char* at_ = nullptr;
    std::size_t left_ = 0;
};

// Sets in which every ASCII byte stands for itself, so that ASCII text
// converts to itself between any two of them.  Names as iconv takes them,
// letter case, '-' and '_' aside; a name with a suffix ("//TRANSLIT") or
// any other set goes through iconv.
bool keeps_ascii(const std::string& name) {
    static const char* const kSets[] = {"UTF8",       "GBK",        "GB2312",     "GB18030",    "CP936",
                                        "ASCII",      "USASCII",    "LATIN1",     "ISO88591",   "ISO88592",
                                        "ISO885915",  "CP1250",     "CP1251",     "CP1252",     "WINDOWS1250",
                                        "WINDOWS1251", "WINDOWS1252", "EUCCN",    "EUCJP",      "EUCKR",
                                        "BIG5"};
    std::string folded;
    folded.reserve(name.size());
    for (char c : name) {
        if (c == '-' || c == '_') continue;
        folded.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    for (const char* set : kSets)
        if (folded == set) return true;
    return false;
}

bool is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

UnknownCharsetError::UnknownCharsetError(const std::string& to, const std::string& from)
    : std::runtime_error("Invalid or unsupported charset:" + to + " or " + from) {}

CharsetConversionError::CharsetConversionError() : std::runtime_error("Conversion failed") {}

std::string convert_between(std::string_view text, const std::string& to, const std::string& from,
                            CharsetPolicy policy) {
    // Column names and most texts are ASCII: no converter is needed for them.
    if (is_ascii(text) && keeps_ascii(to) && keeps_ascii(from)) return std::string(text);
    const iconv_t cd = converter(to, from, policy);
    const bool skip = policy == CharsetPolicy::Skip;
    // iconv's interface is not const-correct; it only reads the input.
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    Output out(text.size() + 16);
    while (in_left > 0) {
        char* const before = in;
        const std::size_t converted = ::iconv(cd, &in, &in_left, out.cursor(), out.room());
        const int error = errno;
        out.advance();
        if (converted != kFailed) {
            // A positive count is of characters replaced by an approximation.
            if (converted > 0 && !skip) throw CharsetConversionError();
            continue;
        }
        if (error == E2BIG) {
            out.grow();
            continue;
        }
        if (!skip || (error != EILSEQ && error != EINVAL)) throw CharsetConversionError();
        // Under //IGNORE glibc drops what it cannot convert and still ends
        // the call with EILSEQ, sometimes before all the input was read, and
        // sometimes with the output full: neither is a failure.
        if (error == EILSEQ && in != before) continue;
        if (error == EILSEQ && out.nearly_full()) {
            out.grow();
            continue;
        }
        // An incomplete sequence at the end (EINVAL), or a byte that even
        // //IGNORE would not pass: drop one byte and go on with the rest.
        ++in;
        --in_left;
    }
    // Return a stateful target (ISO-2022-JP and the like) to its initial shift state.
    while (::iconv(cd, nullptr, nullptr, out.cursor(), out.room()) == kFailed) {
        const int error = errno;
        out.advance();
        if (error != E2BIG) throw CharsetConversionError();
        out.grow();
    }
    out.advance();
    return std::move(out).take();
}

std::string convert_charset(const std::string& text, const std::string& to, const std::string& from) {
    try {
        return convert_between(text, to, from, CharsetPolicy::Skip);
    } catch (const std::exception&) {
        return text;
    }
}

}  // namespace dbi
