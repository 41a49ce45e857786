// tarsel-key, the command-line tool over the key database and the run
// engine: every subcommand, parsed with CLI11, run in-process over the given
// streams so that tests drive it exactly as the shell does.
//
// Results go to `out` (tab-separated with a header row, or JSON with
// --json), messages and errors to `err`. The return value is the exit
// status: 0 success, 1 a failed operation, 2 a command line CLI11 refused,
// 3 "No more questions" from best, 128 + N an import stopped by signal N.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tarsel::cli {

// `args` are the words after the program name.
int runTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err);

}  // namespace tarsel::cli
