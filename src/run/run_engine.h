// The database side of an identification run: start, answer (markDB), skip,
// clear, the two counts and the best next question. Every change goes through
// the key's stored queries by name; all run state lives in the key itself
// (link.tof and info.answ1), so the engine keeps none.
//
// Each operation runs in one KeyDatabase::Transaction. When a step fails the
// key is exactly as it was before the operation (scratch tables included) and
// the KeyError with the engine's message reaches the caller.
//
// A RunEngine borrows the KeyDatabase, which must outlive it. It reads no
// settings and shows nothing: RunSession applies the switches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarsel::keydb {
class KeyDatabase;
}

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

class RunEngine {
public:
    explicit RunEngine(keydb::KeyDatabase& db) : m_db(db) {}

    // zero_i, zero_l: forgets every answer, solution state and link state.
    void start();

    // Records `example` as the answer to `question`: mrk_tmp1 ... mrk_qst.
    // Returns false, having done nothing, when `question` is not a question
    // (a solution or no record at all).
    bool markDB(RecNo question, RecNo example);

    // skipqst / clearqst for `question`. Neither touches info.
    void doSkip(RecNo question);
    void doClear(RecNo question);

    // cntsol, cntqst: the rows each affects. Changes nothing.
    Counts counts();

    // bq_gather, bq_domath, bq_retrieve: the open question whose open links
    // show the most examples, the most even split breaking the tie, then the
    // smallest record number. nullopt when no question is left: no open link,
    // or open links that name no question (no record, or a solution). Changes
    // no link or info row.
    std::optional<ProposedQuestion> bestQuestion();

    // The best question by `rule`. BestRule::Spread gives exactly
    // bestQuestion() above. BestRule::FewestLeft reads the open links of
    // solutions still possible and proposes the question whose answer leaves
    // the fewest on average; with none qualifying, `indistinct` says whether
    // solutions remain that nothing left can separate. BestRule::LookAhead
    // reads the same links and the questions answered. Changes no row.
    BestChoice bestQuestion(BestRule rule);

    // True when info row `recno` exists and is a question (which true).
    bool isQuestion(RecNo recno);

private:
    keydb::KeyDatabase& m_db;
};

}  // namespace tarsel::run
