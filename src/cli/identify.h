// An identification in the terminal: starts a run, proposes the best
// question, shows its examples lettered (a, b, c ...) and reads one answer
// per line: a letter picks an example (one that opens a branch shows its
// children, lettered again), "?" clears the question, "s" skips it, "q"
// (or the end of the input) stops. After each answer it says how many
// solutions remain, naming them when few are left; it ends when one
// solution remains or no question is left.
//
// Reads lines from `in` whether it is a terminal or a script; all run
// state goes to the key as the run engine writes it. Returns the exit
// status (0 for every regular end).
#pragma once

#include <iosfwd>

namespace tarsel::keydb {
class KeyDatabase;
}

namespace tarsel::cli {

// Solutions are named after an answer when at most this many remain.
inline constexpr int kFewSolutions = 5;

// `echo`: write each answer read after its prompt, so that a scripted
// identification reads as a transcript (a terminal echoes by itself).
int identify(keydb::KeyDatabase& db, std::istream& in, std::ostream& out, bool echo);

}  // namespace tarsel::cli
