// An identification in the terminal: starts a run, proposes the best
// question, shows its examples lettered (a, b, c ...) and reads one answer
// per line: a letter picks an example (one that opens a branch shows its
// children, lettered again), "?" clears the question, "s" skips it, "u"
// takes the last answer, skip or clear back (unless an example is lettered
// u), "q" (or the end of the input) stops. After each answer it says how many
// solutions remain, naming them when few are left; it ends when one
// solution remains or no question is left (with the fewest-left rule: when
// the solutions that remain cannot be told apart by the questions left).
//
// Reads lines from `in` whether it is a terminal or a script. The run is
// held in memory and the key gets its states behind it, all of them before
// identify returns. Returns the exit status (0 for every regular end).
#pragma once

#include <iosfwd>

#include "run/run_engine.h"

namespace tarsel::keydb {
class KeyDatabase;
}

namespace tarsel::cli {

// Solutions are named after an answer when at most this many remain.
inline constexpr int kFewSolutions = 5;

// `echo`: write each answer read after its prompt, so that a scripted
// identification reads as a transcript (a terminal echoes by itself).
// `rule` proposes each question; `tolerance`: a solution is eliminated once
// more answers than that disagree with it (and is named with its
// mismatches until then).
int identify(keydb::KeyDatabase& db, std::istream& in, std::ostream& out, bool echo,
             run::BestRule rule = run::BestRule::Spread, int tolerance = 0);

}  // namespace tarsel::cli
