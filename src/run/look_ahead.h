// The "look ahead" best-question rule: a rollout of fewest-left. At a choice
// it ranks the questions as fewest-left does (run/fewest_left.h), and for
// each of the best few it plays every solution still possible as if it were
// the specimen: the solution answers the question with each of its examples
// on it with equal probability (with none it skips it), and the run goes on
// with fewest-left's own choices, answered the same way, until one solution
// is left or nothing left can narrow the set. A run that ends at one
// solution weighs 1, one that ends with several 0.3; a candidate's score is
// the mean over the solutions of the expected weight x (1 + further
// questions). The lowest score wins (ties to the earlier candidate) when it
// is at most 0.97 times the score of fewest-left's own first choice;
// otherwise that first choice is proposed.
//
// Candidates: every ranked question not asked yet when at most 32 solutions
// are possible, else the first 10. Within one choice the value of each
// (specimen, solutions left, asked questions that can still narrow them) is
// remembered; sets of solutions are bitsets. The work of one choice is
// bounded (LookAheadLimits): a candidate not scored within the bound is
// dropped with the ones after it.
//
// No key, no SQL: the run hands it its open links, like fewest-left. The
// exported web page's engine (formats/web/engine.js, lookAhead) is the same
// computation step for step, so both propose the same question.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "run/fewest_left.h"
#include "run/run_engine.h"

namespace tarsel::run {

struct LookAheadLimits {
    std::int64_t linkVisits = 500000;  // open links read to rank the sets met
    std::int64_t steps = 10000;        // states of a specimen's run worked out
};

struct LookAheadInput {
    // The open links of solutions still possible on questions, as for
    // fewestLeft; a pair of question and example repeated for one solution
    // counts once. Fastest when ordered by question, then example.
    std::span<const OpenLink> links;
    // The number of solutions still possible (those without an open link
    // included: every question keeps them).
    std::int64_t solutions = 0;
    // The questions answered in the run (in any order); they are never
    // proposed again.
    std::span<const std::int64_t> asked;
    // Optional, for speed: per link a dense number of its solution, below
    // solIdCount, one per solution record number. Empty: worked out here.
    std::span<const std::int32_t> solIds;
    std::int32_t solIdCount = 0;
};

struct LookAheadChoice {
    std::int64_t question = 0;
    int candidates = 0;  // candidates there were
    int scored = 0;      // candidates scored within the bound
    std::int64_t linkVisits = 0, steps = 0;
};

// The proposed question, or nullopt when fewest-left proposes none among the
// questions not asked.
std::optional<LookAheadChoice> lookAhead(const LookAheadInput& input,
                                         const LookAheadLimits& limits = {});

// The question rule FewestLeft or LookAhead proposes over the input (for
// FewestLeft, `asked` plays no part); nullopt when it proposes none.
std::optional<std::int64_t> questionByRule(BestRule rule, const LookAheadInput& input);

}  // namespace tarsel::run
