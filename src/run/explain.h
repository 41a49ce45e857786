// Explanations of a run and a key that change neither: why a solution was
// eliminated (the answers of the run that dropped it) and how two solutions
// differ (the questions whose examples tell them apart). The tool's why and
// differences print them; the program's Solutions window shows them.
//
// Both read the key through keydb's readers (a run held in memory has its
// states written first by the connection's use hook) and borrow the
// KeyDatabase. A record that is not a solution gives KeyError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/run_engine.h"

namespace tarsel::run {

// One answer that dropped the solution: the question, the example chosen and
// the solution's own examples for that question, joined with "; ".
struct EliminatingAnswer {
    RecNo question = 0;
    std::string title;
    RecNo example = 0;
    std::string exampleText;
    std::string solutionExamples;
};

struct WhyEliminated {
    enum class Status {
        Eliminated,     // answers lists what dropped it
        Tolerated,      // still possible despite mismatches: answers lists
                        // those of the answers standing that disagree with it
        NotEliminated,  // the run still counts it possible
        NoRun,          // no question has been answered
    };
    Status status = Status::NoRun;
    std::string solutionTitle;
    std::vector<EliminatingAnswer> answers;
    // Tolerated: its mismatches and the run's tolerance.
    int mismatches = 0;
    int tolerance = 0;
};

// A solution's mismatches in a run and the run's tolerance
// (RunSession::mismatches(), StepLog::tolerance()); {} for a run that
// counts none.
struct RunMismatches {
    int count = 0;
    int tolerance = 0;
};

// Why solution `sol` is out of the run whose states the key holds, or, when
// the run still counts it possible with `mismatches.count` above 0, which
// answers disagree with it. An answer given again with another example
// stands as the last one given; a mismatch of the first stays counted.
WhyEliminated whyEliminated(keydb::KeyDatabase& db, RecNo sol, RunMismatches mismatches = {});

// What the program and the tool say for a status other than Eliminated
// ("Pine was not eliminated: 1 mismatch (tolerance 1)" when Tolerated).
std::string whyStatusText(const WhyEliminated& why, RecNo sol);

// A question that describes both solutions with different examples; `always`
// when they share none, so every answer keeps at most one of them.
struct Difference {
    RecNo question = 0;
    std::string title;
    std::string examples1, examples2;  // each solution's examples, joined with "; "
    bool always = false;
};

// The questions that tell `first` and `second` apart, in question title
// order. A question that describes only one of them is not among them: it
// keeps the other whatever the answer.
std::vector<Difference> differences(keydb::KeyDatabase& db, RecNo first, RecNo second);

}  // namespace tarsel::run
