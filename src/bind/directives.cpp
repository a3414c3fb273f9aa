// The directives: annotations that bind no value of their own but set the
// statement's limits, the way results come back, or the variables that
// receive them.
#include <array>

#include <Poco/Data/Limit.h>
#include <Poco/Data/Range.h>
#include <fmt/format.h>

#include "bind/binder_error.h"
#include "bind/fault_words.h"
#include "bind/my_binder.h"
#include "plugin/charset.h"

namespace dbi {
namespace {

// rfind starting at 0 can only match at the start, so this is a prefix test: "@limitlower" starts
// with "@limit".
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

constexpr const char* kEncodingWords =
    "@encoding takes the character set to convert text to, or the sets to convert from and to, as in "
    "@encoding(\"GBK\") or @encoding(\"UTF-8\", \"GBK\")";

// Null when the index is past the end or the value there is not an int32_t; callers then leave
// their setting untouched.
const int32_t* IntegerAt(const std::vector<ArgValue>& values, std::size_t i) {
    return i < values.size() ? std::get_if<int32_t>(&values[i]) : nullptr;
}

// One `@@` suffix and what it puts into the target's Placeholder: whether every row is taken, and
// the data type code, -1 meaning the column's own type.
struct IntoType {
    const char* name;
    int32_t isVector;
    int32_t dataType;
};

// The empty name stands for a bare "@@"; the entries ending in "vec" set isVector.
constexpr std::array<IntoType, 28> kIntoTypes = {{
    {"", 0, -1},        {"i8", 0, 1},        {"i16", 0, 3},      {"i32", 0, 5},         {"i64", 0, 7},
    {"u8", 0, 2},       {"u16", 0, 4},       {"u32", 0, 6},      {"u64", 0, 8},         {"f32", 0, 9},
    {"f64", 0, 10},     {"str", 0, 11},      {"wstr", 0, 12},    {"blob", 0, 13},       {"date", 0, 15},
    {"time", 0, 16},    {"datetime", 0, 17}, {"vec", 1, -1},     {"i32vec", 1, 5},      {"i64vec", 1, 7},
    {"f32vec", 1, 9},   {"f64vec", 1, 10},   {"strvec", 1, 11},  {"wstrvec", 1, 12},    {"blobvec", 1, 13},
    {"datevec", 1, 15}, {"timevec", 1, 16},  {"datetimevec", 1, 17},
}};

// A linear search by exact name; an unknown suffix gives null.
const IntoType* IntoTypeOf(const std::string& name) {
    for (const IntoType& type : kIntoTypes)
        if (name == type.name) return &type;
    return nullptr;
}

// Converts an empty text only to learn whether both character sets are known and convertible; any
// exception becomes a BinderError naming both sets.
void CheckCharsets(const std::string& from, const std::string& to) {
    try {
        convert_between("", to, from, CharsetPolicy::Stop);
    } catch (const std::exception&) {  // UnknownCharsetError, CharsetConversionError
        BinderError(fmt::format("@encoding can't convert from {} to {}", from, to));
    }
}

}  // namespace

// Returns false for a name that is no directive; the prefix tests run in this order, "@@" first.
bool MyBinder::applyDirective(const AnnotationSpec& spec) {
    const std::string& name = spec.name;
    auto evaluated = [&] { return EvaluateArguments(ctx_, spec.args, spec.frameBase); };
    if (StartsWith(name, "@@")) {
        if (!spec.hasVariable())
            AnnotationFault("@@ arg need Var", fmt::format("{} takes the variable that receives the column, as in "
                                                           "{}(v)",
                                                           name, name == "@@" ? "@@i32" : name));
        const std::string type = name.substr(2);
        const IntoType* into = IntoTypeOf(type);
        if (into == nullptr)
            BinderError(fmt::format("{}: unknown into type '{}'; use @@, @@vec or @@ followed by i8, i16, i32, i64, "
                                    "u8, u16, u32, u64, f32, f64, str, wstr, blob, date, time or datetime (with vec "
                                    "after i32, i64, f32, f64, str, wstr, blob, date, time, datetime for all rows)",
                                    name, type));
        Placeholder what;
        // The target's column is its position among the `@@` targets so far: the first gets 0, the
        // second 1.
        what.column = static_cast<int32_t>(targets_.into.size());
        what.isVector = into->isVector;
        what.dataType = into->dataType;
        targets_.into.push_back(IntoTarget{spec.variable(), what, name});
        // Copied from parsed_ again for each `@@` target.
        targets_.singleRowInto = parsed_.singleRowInto;
    } else if (StartsWith(name, "@limit")) {
        const std::vector<ArgValue> values = evaluated();
        if (values.empty())
            AnnotationFault("@limit need 1 args", fmt::format("{} takes the number of rows, as in {}(10)", name, name));
        // The text after "@limit": an empty kind or "upper" adds an upper limit, "lower" adds a
        // lower one and keeps its count in lowerLimit_, and any other suffix adds nothing.
        const std::string kind = name.substr(6);
        if (const int32_t* n = IntegerAt(values, 0)) {
            const auto rows = static_cast<Poco::UInt32>(*n);
            if (kind.empty() || kind == "upper") rowLimits_.emplace_back(Poco::Data::Limit(rows, false, false));
            if (kind == "lower") {
                rowLimits_.emplace_back(Poco::Data::Limit(rows, true, true));
                lowerLimit_ = rows;
            }
        }
    } else if (StartsWith(name, "@range")) {
        const std::vector<ArgValue> values = evaluated();
        if (values.size() < 2)
            AnnotationFault("@range need 2 args",
                            fmt::format("@range takes the least and the most rows to read, as in @range(1, 10); it "
                                        "was given {}",
                                        values.size() == 1 ? "one value" : "none"));
        const int32_t* low = IntegerAt(values, 0);
        const int32_t* high = IntegerAt(values, 1);
        // The range is added only when both values are integers; otherwise the directive is
        // accepted and changes nothing.
        if (low != nullptr && high != nullptr)
            rowLimits_.emplace_back(
                Poco::Data::Range(static_cast<Poco::UInt32>(*low), static_cast<Poco::UInt32>(*high), false));
    } else if (StartsWith(name, "@meta")) {
        if (!spec.hasVariable())
            AnnotationFault("@meta need Var",
                            "@meta takes the variable that receives the column descriptions, as in @meta(cols)");
        targets_.meta.push_back(spec.variable());
    } else if (StartsWith(name, "@upper")) {
        const std::vector<ArgValue> values = evaluated();
        if (values.empty())
            AnnotationFault("@upper need 1 args",
                            "@upper takes 1 to upper-case the column names or 2 to lower-case them");
        // Only the Upper and Lower modes are kept; any other integer sets 0.
        if (const int32_t* mode = IntegerAt(values, 0))
            settings_.caseMode = *mode == ResultSettings::Upper || *mode == ResultSettings::Lower ? *mode : 0;
    } else if (StartsWith(name, "@null")) {
        const std::vector<ArgValue> values = evaluated();
        if (values.empty())
            AnnotationFault("@null need 1 args",
                            "@null takes 1 for NULL as nil or 0 for NULL as the zero value of its column");
        // Any non-zero integer turns it on, 0 turns it off.
        if (const int32_t* on = IntegerAt(values, 0)) settings_.nullAsNil = *on != 0;
    } else if (StartsWith(name, "@unicode")) {
        const std::vector<ArgValue> values = evaluated();
        if (values.empty())
            AnnotationFault("@unicode need 1 args", "@unicode takes 1 for text as wide strings or 0 for narrow ones");
        if (const int32_t* on = IntegerAt(values, 0)) settings_.wide = *on != 0;
    } else if (StartsWith(name, "@encoding")) {
        const std::vector<ArgValue> values = evaluated();
        if (values.empty()) AnnotationFault("@encoding need at least one args", kEncodingWords);
        const auto* first = std::get_if<std::string>(&values[0]);
        if (first == nullptr)
            AnnotationFault("@encoding first arg should be string",
                            fmt::format("{}; it was given {}", kEncodingWords, ArgKind(values[0])));
        // With one argument text goes from UTF-8 to that set, so @encoding("GBK") converts UTF-8
        // to GBK; with two, the first is the source and the second the target.
        std::string from = "UTF-8";
        std::string to = *first;
        if (values.size() >= 2) {
            const auto* second = std::get_if<std::string>(&values[1]);
            if (second == nullptr)
                AnnotationFault("@encoding second arg should be string",
                                fmt::format("{}; it was given {}", kEncodingWords, ArgKind(values[1])));
            from = *first;
            to = *second;
        }
        // Checked before either setting changes, so a refused pair leaves the earlier encoding in
        // place.
        CheckCharsets(from, to);
        settings_.fromCharset = from;
        settings_.toCharset = to;
    } else if (StartsWith(name, "@result")) {
        if (!spec.hasVariable())
            AnnotationFault("@result need Var",
                            "@result takes the variable that receives a further result set, as in @result(second)");
        // Each `@result` adds the next variable to receive a further result set, in the order
        // written.
        targets_.result.push_back(spec.variable());
    } else {
        return false;
    }
    return true;
}

}  // namespace dbi
