// The zorn command line, callable in-process for tests:
//
//   zorn [--plugin PATH | --no-plugin] [--check-leaks] [--dump-trees] script.zs
//
// Exit codes: 0 the script ran to its end; 1 it stopped on an error (parse
// error, runtime error, error(), failed assert); 2 bad usage, unreadable
// script or plug-in that cannot be loaded; 3 (with --check-leaks) the run
// left host values, tables, handles or heap blocks alive.
#pragma once

#include <ostream>

namespace zorn {

int RunMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace zorn
