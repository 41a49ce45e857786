// The run back end over the key's stored queries: start, answer (markDB),
// skip, clear, the two counts and the best next question. Every change goes
// through the key's stored queries by name; all run state lives in the key
// itself (link.tof and info.answ1), so the engine keeps none.
//
// Each operation runs in one KeyDatabase::Transaction. When a step fails the
// key is exactly as it was before the operation (scratch tables included) and
// the KeyError with the engine's message reaches the caller.
//
// A RunEngine borrows the KeyDatabase, which must outlive it. It reads no
// settings and shows nothing: RunSession applies the switches.
#pragma once

#include <optional>

#include "run/run_back_end.h"

namespace tarsel::keydb {
class KeyDatabase;
}

namespace tarsel::run {

class RunEngine : public RunBackEnd {
public:
    explicit RunEngine(keydb::KeyDatabase& db) : m_db(db) {}

    void operation(const std::function<void()>& op) override;

    // zero_i, zero_l: forgets every answer, solution state and link state.
    void start() override;

    // Records `example` as the answer to `question`: mrk_tmp1 ... mrk_qst.
    // Returns false, having done nothing, when `question` is not a question
    // (a solution or no record at all).
    bool markDB(RecNo question, RecNo example) override;

    // skipqst / clearqst for `question`. Neither touches info.
    void doSkip(RecNo question) override;
    void doClear(RecNo question) override;

    // cntsol, cntqst: the rows each affects. Changes nothing.
    Counts counts() override;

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
    BestChoice bestQuestion(BestRule rule) override;

    // True when info row `recno` exists and is a question (which true).
    bool isQuestion(RecNo recno) override;
    std::vector<NamedRecord> possibleSolutions() override;
    StepLog keptSteps() override;
    void keepSteps(const StepLog& log) override;

private:
    keydb::KeyDatabase& m_db;
};

}  // namespace tarsel::run
