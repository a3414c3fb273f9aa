// zorn: runs a script on the host-kernel stand-in with the plug-in loaded.
#include <iostream>

#include "runner.h"

int main(int argc, char** argv) { return zorn::RunMain(argc, argv, std::cout, std::cerr); }
