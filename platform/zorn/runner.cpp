/*
 * Implements the zorn command. It parses the options, reads the script whole and parses it, then
 * either prints its annotation trees or runs it with the plug-in's functions registered. Host
 * object counts taken before and after the run decide the leak report.
 */
#include "runner.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "interpreter.h"
#include "plugin.h"
#include "tree_dump.h"

namespace zorn {
namespace {

constexpr const char* kUsage =
    "usage: zorn [--plugin PATH | --no-plugin] [--check-leaks] [--dump-trees] script.zs\n";

struct Options {
    std::string script;
    std::string plugin = Plugin::DefaultPath();
    bool check_leaks = false;
    bool dump_trees = false;
};

std::optional<Options> ParseOptions(int argc, const char* const* argv) {
    Options o;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        // --plugin with no path after it falls through to the checks below and, since it starts
        // with '-', is a usage error; a second script name or an empty argument is one too.
        if (a == "--plugin" && k + 1 < argc) o.plugin = argv[++k];
        else if (a == "--no-plugin") o.plugin.clear();
        else if (a == "--check-leaks") o.check_leaks = true;
        else if (a == "--dump-trees") o.dump_trees = true;
        else if (a.empty() || a[0] == '-' || !o.script.empty()) return std::nullopt;
        else o.script = a;
    }
    if (o.script.empty()) return std::nullopt;
    return o;
}

std::string Leaks(const ZornStats& before, const ZornStats& after) {
    std::ostringstream s;
    auto note = [&](const char* what, int64_t n) {
        // Zero differences are left out, and the separator goes only after earlier text, so 2
        // values and 1 table give "2 values, 1 tables".
        if (n != 0) s << (s.tellp() > 0 ? ", " : "") << n << ' ' << what;
    };
    note("values", after.objects - before.objects);
    note("tables", after.tables - before.tables);
    note("handles", after.handles - before.handles);
    note("heap blocks", after.heap_blocks - before.heap_blocks);
    return s.str();
}

}  // namespace

int RunMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    std::optional<Options> opts = ParseOptions(argc, argv);
    if (!opts) {
        err << kUsage;
        return 2;
    }
    std::ifstream in(opts->script, std::ios::binary);
    if (!in) {
        err << "zorn: cannot open " << opts->script << '\n';
        return 2;
    }
    std::ostringstream source;
    source << in.rdbuf();

    std::unique_ptr<Program> program;
    try {
        program = Parse(source.str(), opts->script);
    } catch (const ScriptError& e) {
        err << e.what() << '\n';
        return 1;
    }
    if (opts->dump_trees) {
        // With --dump-trees the script is only parsed: no plug-in is loaded and nothing runs.
        for (const Expr* a : program->annotations) out << opts->script << ':' << a->line << ": " << DumpTree(a->tree) << '\n';
        return 0;
    }

    std::vector<std::pair<std::string, ZornFunction>> functions;
    if (!opts->plugin.empty()) {
        try {
            functions = Plugin(opts->plugin).functions();
        } catch (const std::exception& e) {
            err << "zorn: " << e.what() << '\n';
            return 2;
        }
    }

    ZornStats before{}, after{};
    // Taken after the plug-in is loaded, so values made while loading are not counted as left
    // alive.
    Zorn_GetStats(&before);
    int rc = 0;
    {
        // The interpreter lives in its own block so that it and its values are gone before the
        // second count.
        Interpreter interp(*program, out);
        for (const auto& [name, fn] : functions) interp.AddFunction(name, fn);
        try {
            interp.Run();
        } catch (const ScriptError& e) {
            // Flushing first keeps the script's printed output ahead of the error message when
            // both streams reach one terminal.
            out.flush();
            err << e.what() << '\n';
            rc = 1;
        }
    }
    Zorn_GetStats(&after);
    std::string leaks = Leaks(before, after);
    if (opts->check_leaks && !leaks.empty()) {
        err << "zorn: " << opts->script << " left alive: " << leaks << '\n';
        // A leak only changes a successful exit code; a script error keeps 1.
        if (rc == 0) rc = 3;
    }
    return rc;
}

}  // namespace zorn
