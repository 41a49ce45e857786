// tarsel-key: the command-line tool (see cli/tool.h).
#include <iostream>
#include <string>
#include <vector>

#include "cli/tool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tarsel::cli::runTool(args, std::cin, std::cout, std::cerr);
}
