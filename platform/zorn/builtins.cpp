// The built-in functions: print, tostring, type, assert, error, functions.
#include "interpreter.h"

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
    in.out() << line << '\n';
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

}  // namespace

void RegisterBuiltins(std::map<std::string, Builtin>& table) {
    table["print"] = &Print;
    table["tostring"] = &ToString;
    table["type"] = &Type;
    table["assert"] = &Assert;
    table["error"] = &Error;
    table["functions"] = &Functions;
}

}  // namespace zorn
