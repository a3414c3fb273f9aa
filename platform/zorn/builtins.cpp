// The built-in functions: print, tostring, type, assert, error, functions,
// getenv, and the host's two date helpers, datetostr and strtodate.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "interpreter.h"
#include "text.h"

namespace zorn {
namespace {

const TObject* Arg(std::vector<Value>& args, size_t k) {
    static const TObject nil = [] {
        TObject o;
        Value::Clear(o);
        return o;
    }();
    return k < args.size() ? args[k].get() : &nil;
}

Value Print(Interpreter& in, std::vector<Value>& args, int) {
    std::string line;
    for (size_t k = 0; k < args.size(); ++k) line += (k ? "\t" : "") + Display(args[k].get());
    in.out() << EscapeMalformedUtf8(line) << '\n';
    in.out().flush();
    return Value();
}

Value ToString(Interpreter&, std::vector<Value>& args, int) { return Value::Str(Display(Arg(args, 0))); }

// The host type code: 0 integer, 1 real, 2 string, 5 table, 7 function, 10 nil, ...
Value Type(Interpreter&, std::vector<Value>& args, int) { return Value::Int(Arg(args, 0)->type); }

Value Assert(Interpreter& in, std::vector<Value>& args, int line) {
    if (!Truthy(Arg(args, 0)))
        Fail(in.file(), line, args.size() > 1 ? Display(args[1].get()) : std::string("assertion failed!"));
    return args.empty() ? Value() : std::move(args[0]);
}

Value Error(Interpreter& in, std::vector<Value>& args, int line) {
    Fail(in.file(), line, args.empty() ? std::string("error") : Display(args[0].get()));
}

// The plug-in's functions, {name, name, ...} in registration order.
Value Functions(Interpreter& in, std::vector<Value>&, int) {
    Value table;
    Zorn_ForceTable(in.context(), table.get(), static_cast<int32_t>(in.plugin_functions().size()));
    int32_t k = 0;
    for (const std::string& name : in.plugin_functions())
        Store(Zorn_HashSetInt(in.context(), table.get()->v.t, k++), Value::Str(name));
    return table;
}

// The value of an environment variable, or nil when it is not set.
Value GetEnv(Interpreter&, std::vector<Value>& args, int) {
    const TObject* v = Arg(args, 0);
    if (v->type != ZT_STRING) return Value();
    const char* value = std::getenv(Display(v).c_str());
    return value != nullptr ? Value::Str(value) : Value();
}

// A host date number (days since 1899-12-30, the fraction the time of day)
// as ISO text: "2024-02-29", or "2024-02-29 10:30:00" when it has a time of
// day.  nil for a value that is no number or has no calendar date.
Value DateToStr(Interpreter&, std::vector<Value>& args, int) {
    const TObject* v = Arg(args, 0);
    double number = 0;
    if (v->type == ZT_REAL)
        number = v->v.d;
    else if (v->type == ZT_INT)
        number = v->v.i;
    else if (v->type == ZT_INT64)
        number = static_cast<double>(v->v.i64);
    else
        return Value();
    int y, mo, d, h, mi, s, ms;
    if (!std::isfinite(number) || Zr_DecodeDateTime(number, &y, &mo, &d, &h, &mi, &s, &ms) == 0) return Value();
    char text[32];
    if (h == 0 && mi == 0 && s == 0)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, mo, d);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return Value::Str(text);
}

// ISO text ("2024-02-29", "2024-02-29 10:30", "2024-02-29T10:30:00") as a
// host date number; nil for any other text or an impossible date.
Value StrToDate(Interpreter&, std::vector<Value>& args, int) {
    const TObject* v = Arg(args, 0);
    if (v->type != ZT_STRING) return Value();
    const std::string text = Display(v);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    char sep = 0;
    const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%n%c%2d:%2d%n:%2d%n", &y, &mo, &d, &used, &sep, &h, &mi,
                              &used, &s, &used);
    const bool shaped = (n == 3 || ((n == 6 || n == 7) && (sep == ' ' || sep == 'T')));
    if (!shaped || static_cast<size_t>(used) != text.size()) return Value();
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return Value();
    int cy, cmo, cd, ch, cmi, cs, cms;
    const double number = Zr_EncodeDateTime(y, mo, d, h, mi, s, 0);
    // The encoder rolls 2023-02-30 over to March: such a date is no date.
    if (Zr_DecodeDateTime(number, &cy, &cmo, &cd, &ch, &cmi, &cs, &cms) == 0 || cy != y || cmo != mo || cd != d)
        return Value();
    return Value::Real(number);
}

}  // namespace

void RegisterBuiltins(std::map<std::string, Builtin>& table) {
    table["print"] = &Print;
    table["tostring"] = &ToString;
    table["type"] = &Type;
    table["assert"] = &Assert;
    table["error"] = &Error;
    table["functions"] = &Functions;
    table["getenv"] = &GetEnv;
    table["datetostr"] = &DateToStr;
    table["strtodate"] = &StrToDate;
}

}  // namespace zorn
