// The one interface of an identification run's back end: start, answer
// (markDB), skip, clear, the two counts and the best next question. Two
// back ends implement it: RunEngine runs the key's stored queries (the
// tool's one-step commands, and the reference the tests hold the other to);
// MemoryBackEnd holds the run in memory and writes the key behind
// (the program and identify). RunSession holds one and applies the
// settings' switches over it.
//
// Both keep the run state where the stored queries read it (link.tof,
// info.answ1 and answ2), sooner or later: after every operation the states
// are the same row for row. A failing operation throws KeyError with the
// engine's message and leaves the run as it was.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarsel::run {

// A record number (info.recno, subi.recno); 0 names no record.
using RecNo = std::int64_t;

// What the count labels show: "Sol =" and "Qst =".
struct Counts {
    int solutions = 0;  // solutions still possible (answ1 0 or 1)
    int questions = 0;  // questions not answered (answ1 0); a skipped one still counts
    bool operator==(const Counts&) const = default;
};

// The question to put on display.
struct ProposedQuestion {
    RecNo recno = 0;
    std::string title;  // empty when the question has no title
    bool operator==(const ProposedQuestion&) const = default;
};

// A question or solution by its record number and title ("" without one).
struct NamedRecord {
    RecNo recno = 0;
    std::string title;
    bool operator==(const NamedRecord&) const = default;
};

// Which rule proposes the best question: the key's own ranking (bq_gather,
// bq_domath, bq_retrieve) or "fewest left" (run/fewest_left.h).
// LookAhead: a rollout of fewest-left (run/look_ahead.h).
enum class BestRule { Spread, FewestLeft, LookAhead };

// What a best-question search found.
struct BestChoice {
    std::optional<ProposedQuestion> question;
    // No question proposed although two or more solutions remain, because no
    // question left can tell them apart (FewestLeft only; the key's own
    // ranking proposes questions while open links last).
    bool indistinct = false;
    bool operator==(const BestChoice&) const = default;
};

// What is said when BestChoice::indistinct: the program's message box and
// the command-line tool's text.
inline constexpr const char* kIndistinctMessage =
    "The remaining solutions cannot be told apart by the questions left";

class StepLog;

class RunBackEnd {
public:
    virtual ~RunBackEnd() = default;

    // One user operation: `op` and every step it calls land whole or not at
    // all (one transaction over the stored queries; in memory, nothing to
    // do).
    virtual void operation(const std::function<void()>& op) = 0;

    // zero_i, zero_l: forgets every answer, solution state and link state.
    virtual void start() = 0;
    // Records `example` as the answer to `question`: mrk_tmp1 ... mrk_qst.
    // Returns false, having done nothing, when `question` is not a question
    // (a solution or no record at all).
    virtual bool markDB(RecNo question, RecNo example) = 0;
    // skipqst / clearqst for `question`. Neither touches info.
    virtual void doSkip(RecNo question) = 0;
    virtual void doClear(RecNo question) = 0;
    // cntsol, cntqst. Changes nothing.
    virtual Counts counts() = 0;
    // The best question by `rule` (RunEngine::bestQuestion says how each
    // rule ranks). Changes no state.
    virtual BestChoice bestQuestion(BestRule rule) = 0;
    // True when info row `recno` exists and is a question (which true).
    virtual bool isQuestion(RecNo recno) = 0;
    // The solutions still possible (answ1 below 2), by title, then record
    // number. Changes nothing.
    virtual std::vector<NamedRecord> possibleSolutions() = 0;

    // The tolerance of mismatches of the answers that follow (run/tolerance.h;
    // the states already made stay as they are: the session replays). A back
    // end without one takes only 0, and refuses any other with false.
    virtual bool setTolerance(int n) { return n == 0; }
    // The solutions with mismatches since Start (record number, number of
    // mismatches), by record number: those of the answers this back end
    // made; empty for a back end that counts none.
    virtual std::vector<std::pair<RecNo, int>> mismatches() { return {}; }

    // The run's list of steps as the key keeps it (keydb/run_steps.h):
    // unanchored and empty when the key keeps none, or when its states are
    // not those the list leads to (someone else changed them).
    virtual StepLog keptSteps() = 0;
    // Keeps `log` with the run's current states: over the stored queries in
    // the key now (inside the operation), in memory with the next batch of
    // states written behind. An unanchored list is not kept.
    virtual void keepSteps(const StepLog& log) = 0;

    // States not yet in the key. writeSome writes for about `budget` and
    // returns whether anything is left; finishWriting writes it all. Both
    // throw KeyError when writing fails (the key keeps the states of an
    // earlier operation; a later call tries again). A back end that writes
    // the key at once has nothing pending.
    virtual bool writePending() const { return false; }
    virtual bool writeSome(std::chrono::microseconds /*budget*/) { return false; }
    virtual void finishWriting() {}

    // Reads now what the first operation would read (in memory: the run,
    // from the key), so that the first Start costs nothing then; changes no
    // state and throws KeyError as that operation would. prepared(): nothing
    // is left to read. A back end that reads nothing ahead is prepared.
    virtual void prepare() {}
    virtual bool prepared() const { return true; }
};

}  // namespace tarsel::run
